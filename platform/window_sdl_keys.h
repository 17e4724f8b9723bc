// The SDL window's keys: what an SDL key press gives, through the shared key
// translation. Part of the SDL window backend; nothing else includes it.
#pragma once

#include <SDL.h>

#include "platform/keytranslation.h"

// What a key press gives. On a layout whose letters are not Latin (Cyrillic,
// Greek...) a key stands for the one at its place on a US layout, so that
// every command can be typed.
keytranslation translatesdlkey(const SDL_Keysym &keysym);
