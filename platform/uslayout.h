// The US keyboard layout by key position, for layouts whose keys do not type
// Latin letters: there a key stands for the one at its place on a US layout,
// so that every command key can still be reached.
#pragma once

#include <cstdint>

// The character the key at a position types on a US layout without Shift,
// or 0 for a key without one there. Positions are USB HID keyboard usage ids
// (the values of SDL's scancodes): 0x04 is A, 0x1E is 1, 0x2C the space bar.
char usunshifted(int usage);

// What the key types on a US layout with Shift and Caps Lock as given: Caps
// Lock inverts Shift for letters only. 0 for a key without a character.
char ustyped(int usage, bool shift, bool capslock);

// Whether a layout that types this character (a Unicode code point) on a key
// is a Latin one: Latin letters in all their blocks, ASCII and Latin-1
// symbols, and the accents Latin layouts put on keys.
bool islatin(uint32_t codepoint);

// The US key a layout's key stands for: usage, when the key types the
// character codepoint, which is not Latin, and a US keyboard has a key with a
// character there; 0 otherwise (the key acts as the layout says).
int usstandin(uint32_t codepoint, int usage);
