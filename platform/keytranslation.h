// Key translation: a window key event becomes the console codes of an IBM PC
// keyboard read (a character, or 0 followed by an extended code).
#pragma once

#include "platform/graphics.h"

// Keys. A key with a character on the keyboard layout is named by that
// character as the layout gives it without Shift ('a', '1', '[', ' ').
// The other keys have names from 0x100 on.
enum keyname {
    key_unknown = 0,
    key_nonascii = 0x80, // any character key whose character is not ASCII
    key_return = 0x100,
    key_escape,
    key_tab,
    key_backspace,
    key_insert,
    key_delete,
    key_home,
    key_end,
    key_pageup,
    key_pagedown,
    key_up,
    key_down,
    key_left,
    key_right,
    key_f1,
    key_f2,
    key_f3,
    key_f4,
    key_f5,
    key_f6,
    key_f7,
    key_f8,
    key_f9,
    key_f10,
    key_f11,
    key_f12,
    key_kp0,
    key_kp1,
    key_kp2,
    key_kp3,
    key_kp4,
    key_kp5,
    key_kp6,
    key_kp7,
    key_kp8,
    key_kp9,
    key_kpperiod,
    key_kpenter,
    key_kpdivide,
    key_kpmultiply,
    key_kpminus,
    key_kpplus,
};

// Modifier bits held with a key.
enum keymodifier : unsigned {
    mod_shift = 1,
    mod_ctrl = 2,
    mod_alt = 4,
    mod_numlock = 8,
};

struct keytranslation {
    int count;       // codes the key press yields by itself, 0 to 2
    byte code[2];    // a character, or 0 and an extended code
    bool fromtext;   // the key's character comes with the text event that follows
    bool fullscreen; // the window's own key: toggle fullscreen, no code
};

// What a key press gives, from the key and the modifiers held.
keytranslation translatekey(int key, unsigned modifiers);

// The codes of a text event (UTF-8): its ASCII characters; others are dropped.
// Returns how many codes were written, at most max.
int translatetext(const char *utf8, byte codes[], int max);
