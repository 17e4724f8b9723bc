// The SDL window's keys: what SDL's key and text events give, through the
// shared key translation. Pure: no SDL call, so its test needs no display.
// Part of the SDL window backend; nothing else includes it.
#pragma once

#include <SDL.h>

#include "platform/keytranslation.h"

// What a key press gives. On a layout whose letters are not Latin (Cyrillic,
// Greek...) a key stands for the one at its place on a US layout, so that
// every command can be typed.
keytranslation translatesdlkey(const SDL_Keysym &keysym);

// On X11 a key press is a key event, then a text event when the key types a
// character. A press that gave its codes (or none at all) from its key event
// must not give more from that text: this remembers to drop it.
struct sdlkeyreader {
    bool droptext = false;
};

// The codes an SDL_KEYDOWN or SDL_TEXTINPUT event gives, at most max, into
// codes; returns how many. 0 for a press whose codes come with its text, for
// a dropped text, and for other events. Sets fullscreen when the press is the
// window's own fullscreen toggle.
int readsdlkey(sdlkeyreader &reader, const SDL_Event &event, byte codes[], int max,
               bool &fullscreen);
