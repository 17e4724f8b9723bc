// DOM key translation: a browser keydown (its key and code strings and the
// modifiers held) becomes the same console codes as the desktop window gives,
// through the shared key translation; on a non-Latin layout a key stands for
// the US key at its place, as on the desktop.
#pragma once

#include "platform/keytranslation.h"

// Modifier flags of a DOM keyboard event, as the page passes them.
enum dommodifier : unsigned {
    dom_shift = 1,
    dom_ctrl = 2,
    dom_alt = 4,
    dom_altgraph = 8, // AltGr, which Windows also reports as Ctrl+Alt
    dom_meta = 16,    // the Windows or Command key
    dom_capslock = 32,
};

struct domkeypress {
    int count;        // console codes the press gives, 0 to 2
    byte code[2];     // a character, or 0 and an extended code
    bool fullscreen;  // the window's own key: toggle fullscreen, no code
    bool keepdefault; // the browser keeps its own action for the key
};

// What a keydown gives: key is KeyboardEvent.key ("a", "A", "ArrowUp", "F5"),
// code is KeyboardEvent.code ("KeyA", "Numpad8"), both UTF-8, and modifiers
// are dommodifier bits. The keypad goes by code and reads NumLock from key.
domkeypress translatedomkey(const char *key, const char *code, unsigned modifiers);
