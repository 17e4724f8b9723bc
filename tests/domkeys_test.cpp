// DOM key translation: each row is one browser keydown (KeyboardEvent.key,
// .code and the modifiers held) and the exact codes it must give, and whether
// the page keeps the browser's own action for it.
#include "platform/domkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Named values for the keepdefault field of domkeypress, so each row of the table reads as what
// happens to the browser's own action rather than as a bare true or false.
constexpr bool keep = true;     // the browser's action stays (nothing for the editor)
constexpr bool prevent = false; // the editor takes the key

// A press with no codes and no fullscreen toggle that leaves the browser its action; rows for a
// modifier alone, a dead key, a Windows or Command chord, a character outside ASCII or Ctrl+Alt+D
// all expect this.
domkeypress nothing() {
    return {0, {0, 0}, false, keep};
}
domkeypress ch(byte code, bool keepdefault = prevent) {
    return {1, {code, 0}, false, keepdefault};
}
// Two codes, a zero lead then the given code, always taken by the editor; Right is {0, 0x4D}, the
// same pair the key scripts in the other tests use for it.
domkeypress ext(byte code) {
    return {2, {0, code}, false, prevent};
}
// No codes, only the fullscreen flag, with the browser's action prevented; F11 and Alt+Enter
// expect it.
domkeypress toggle() {
    return {0, {0, 0}, true, prevent};
}

// One row: a name for the failure trace, the KeyboardEvent key and code strings as given, the held
// modifiers ORed from the dom_ flags, and the whole press expected back.
struct domkeycase {
    const char *name;
    const char *key;
    const char *code;
    unsigned modifiers;
    domkeypress expected;
};

// Rows are checked independently in one loop, so a new case is one more row. Shift+Tab spells its
// press out in full because no helper makes a two-code press that keeps the browser's action.
const domkeycase domkeycases[] = {
    // Characters are typed as the layout, Shift and Caps Lock give them.
    {"letter types itself", "s", "KeyS", 0, ch('s')},
    {"Shift+letter types the capital", "S", "KeyS", dom_shift, ch('S')},
    {"Caps Lock capital without Shift", "A", "KeyA", 0, ch('A')},
    {"digit types itself", "7", "Digit7", 0, ch('7')},
    {"space types a space", " ", "Space", 0, ch(' ')},
    {"Shift+space is still a space", " ", "Space", dom_shift, ch(' ')},
    {"Shift+digit types the shifted character", "!", "Digit1", dom_shift, ch('!')},
    {"AZERTY digit row types its own character", "&", "Digit1", 0, ch('&')},
    {"non-ASCII character gives nothing", "\xC3\xA9", "Digit2", 0, nothing()},
    {"Latin capital with an accent gives nothing", "\xC3\x89", "Digit2", dom_shift, nothing()},
    {"AltGr character is typed, not an Alt chord", "@", "KeyQ", dom_ctrl | dom_alt | dom_altgraph,
     ch('@')},

    // On a non-Latin layout a key stands for the US key at its place.
    {"Cyrillic ef on the A key types a", "\xD1\x84", "KeyA", 0, ch('a')},
    {"Shift+Cyrillic Ef types A", "\xD0\xA4", "KeyA", dom_shift, ch('A')},
    {"Caps Lock Cyrillic Ef types A", "\xD0\xA4", "KeyA", dom_capslock, ch('A')},
    {"Shift with Caps Lock types a", "\xD1\x84", "KeyA", dom_shift | dom_capslock, ch('a')},
    {"Cyrillic on the digit row's place types the digit", "\xD1\x91", "Digit7", 0, ch('7')},
    {"Shift+Cyrillic on the 1 key types !", "\xD1\x91", "Digit1", dom_shift, ch('!')},
    {"Greek final sigma on the W key types w", "\xCF\x82", "KeyW", 0, ch('w')},
    {"Alt+Cyrillic ve on the D key is Alt+D", "\xD0\xB2", "KeyD", dom_alt, ext(0x20)},
    {"Ctrl+Cyrillic es on the C key is the browser's Ctrl+C", "\xD1\x81", "KeyC", dom_ctrl,
     ch(0x03, keep)},
    {"Cyrillic on a place with no US key gives nothing", "\xD1\x91", "IntlBackslash", 0, nothing()},

    // Keys without a character, by name.
    {"Escape", "Escape", "Escape", 0, ch(0x1B)},
    {"Backspace", "Backspace", "Backspace", 0, ch(0x08)},
    {"Up", "ArrowUp", "ArrowUp", 0, ext(0x48)},
    {"Down", "ArrowDown", "ArrowDown", 0, ext(0x50)},
    {"Left", "ArrowLeft", "ArrowLeft", 0, ext(0x4B)},
    {"Right", "ArrowRight", "ArrowRight", 0, ext(0x4D)},
    {"Page Up", "PageUp", "PageUp", 0, ext(0x49)},
    {"Page Down", "PageDown", "PageDown", 0, ext(0x51)},
    {"Home", "Home", "Home", 0, ext(0x47)},
    {"End", "End", "End", 0, ext(0x4F)},
    {"Insert", "Insert", "Insert", 0, ext(0x52)},
    {"Delete", "Delete", "Delete", 0, ext(0x53)},
    {"Shift+Delete is Delete", "Delete", "Delete", dom_shift, ext(0x53)},
    {"Ctrl+Left", "ArrowLeft", "ArrowLeft", dom_ctrl, ext(0x73)},
    {"Alt+Left is the editor's, not the browser's Back", "ArrowLeft", "ArrowLeft", dom_alt,
     ext(0x9B)},
    {"F1 is the first function key", "F1", "F1", 0, ext(0x3B)},
    {"F5 is the editor's, not a reload", "F5", "F5", 0, ext(0x3F)},
    {"F7 (colour A)", "F7", "F7", 0, ext(0x41)},
    {"F10 is the last of the run", "F10", "F10", 0, ext(0x44)},
    {"F12 is not F11 + 1 in the code table", "F12", "F12", 0, ext(0x86)},
    {"Shift+F1", "F1", "F1", dom_shift, ext(0x54)},
    {"Ctrl+F4 (colour a)", "F4", "F4", dom_ctrl, ext(0x61)},
    {"Ctrl+F5 (colour b), not a hard reload", "F5", "F5", dom_ctrl, ext(0x62)},
    {"Ctrl+F9 (colour f)", "F9", "F9", dom_ctrl, ext(0x66)},
    {"Alt+F4", "F4", "F4", dom_alt, ext(0x6B)},
    {"F11 toggles fullscreen", "F11", "F11", 0, toggle()},
    {"Alt+Enter toggles fullscreen", "Enter", "Enter", dom_alt, toggle()},

    // Chords go by the key's own character.
    {"Alt+D (paint)", "d", "KeyD", dom_alt, ext(0x20)},
    {"Alt+B (colour 0)", "b", "KeyB", dom_alt, ext(0x30)},
    {"Alt+N (colour 1)", "n", "KeyN", dom_alt, ext(0x31)},
    {"Alt+M (colour 2)", "m", "KeyM", dom_alt, ext(0x32)},
    {"Alt+Shift+D is still Alt+D", "D", "KeyD", dom_alt | dom_shift, ext(0x20)},
    {"Alt+Q on AZERTY goes by the letter, not the position", "q", "KeyA", dom_alt, ext(0x10)},
    {"Alt+1", "1", "Digit1", dom_alt, ext(0x78)},
    {"Alt+Shift+1 reads the digit under the !", "!", "Digit1", dom_alt | dom_shift, ext(0x78)},
    {"Alt+Shift+= reads the = under the +", "+", "Equal", dom_alt | dom_shift, ext(0x83)},
    {"Ctrl+[ is Escape", "[", "BracketLeft", dom_ctrl, ch(0x1B)},
    {"Ctrl+Alt+D is nothing", "d", "KeyD", dom_ctrl | dom_alt, nothing()},
    {"Ctrl+digit is nothing: the browser's zoom stays", "0", "Digit0", dom_ctrl, nothing()},

    // The page keeps its own keys, which give codes the editor ignores.
    {"Tab moves the focus", "Tab", "Tab", 0, ch(0x09, keep)},
    {"Shift+Tab moves the focus back", "Tab", "Tab", dom_shift, {2, {0, 0x0F}, false, keep}},
    {"Enter presses the focused control", "Enter", "Enter", 0, ch(0x0D, keep)},
    {"Ctrl+R reloads", "r", "KeyR", dom_ctrl, ch(0x12, keep)},
    {"Ctrl+Shift+I is the browser's", "I", "KeyI", dom_ctrl | dom_shift, ch(0x09, keep)},
    {"Windows or Command key chord is the system's", "r", "KeyR", dom_meta, nothing()},

    // The keypad goes by position; its key tells NumLock.
    {"keypad 8 with NumLock types 8", "8", "Numpad8", 0, ch('8')},
    {"keypad 8 without NumLock is Up", "ArrowUp", "Numpad8", 0, ext(0x48)},
    {"keypad 3 without NumLock is Page Down", "PageDown", "Numpad3", 0, ext(0x51)},
    {"keypad period without NumLock is Delete", "Delete", "NumpadDecimal", 0, ext(0x53)},
    {"keypad decimal comma with NumLock types the comma", ",", "NumpadDecimal", 0, ch(',')},
    {"keypad 5 without NumLock is nothing", "Clear", "Numpad5", 0, nothing()},
    {"Ctrl+keypad 4 with NumLock is Ctrl+Left", "4", "Numpad4", dom_ctrl, ext(0x73)},
    {"keypad Enter is Enter", "Enter", "NumpadEnter", 0, ch(0x0D, keep)},
    {"keypad plus types +", "+", "NumpadAdd", 0, ch('+')},

    // Keys with no code at all.
    {"Shift alone", "Shift", "ShiftLeft", dom_shift, nothing()},
    {"dead key", "Dead", "BracketLeft", 0, nothing()},
    {"unidentified key", "Unidentified", "", 0, nothing()},
    {"empty key", "", "", 0, nothing()},
};

// SCOPED_TRACE tags every failure below with the row's name, key and code, which is what tells the
// rows apart in a single test.
TEST(TranslateDomKey, GivesTheConsoleCodes) {
    for (const domkeycase &c : domkeycases) {
        SCOPED_TRACE(std::string(c.name) + ": key \"" + c.key + "\", code \"" + c.code + "\"");
        // Only the three strings and flags of the row go in; translatedomkey keeps no state
        // between rows as far as this loop relies on.
        domkeypress got = translatedomkey(c.key, c.code, c.modifiers);
        // The count is asserted first because it bounds the comparison of codes below; an ASSERT
        // failure returns from the test body, so the rows after a wrong count are not checked in
        // that run.
        ASSERT_EQ(got.count, c.expected.count);
        // Only the first count slots are compared, so a nothing() or toggle() row compares no
        // codes and a ch() row ignores the second slot.
        for (int i = 0; i < got.count; i++)
            EXPECT_EQ(got.code[i], c.expected.code[i]) << "code " << i;
        // The fullscreen flag and the browser action are checked on every row, including rows that
        // give no codes.
        EXPECT_EQ(got.fullscreen, c.expected.fullscreen);
        EXPECT_EQ(got.keepdefault, c.expected.keepdefault);
    }
}

} // namespace
