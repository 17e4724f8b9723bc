// Key translation: each row of the tables is one key press and the exact
// codes it must give, including the aliases the editor relies on.
#include "platform/keytranslation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A key whose character must come from the following text event: no codes of its own, only the
// fromtext flag set.
keytranslation text() {
    return {0, {0, 0}, true, false};
}
// A key that gives nothing at all: no codes and neither flag set.
keytranslation nothing() {
    return {0, {0, 0}, false, false};
}
// The fullscreen toggle: no codes, only the fullscreen flag set.
keytranslation toggle() {
    return {0, {0, 0}, false, true};
}
// One plain character code, as for Escape (1B) or Enter (0D).
keytranslation ch(byte code) {
    return {1, {code, 0}, false, false};
}
// A two-code extended key: a zero first, then the scan code, so ext(0x4B) expects the pair 00 4B
// for Left.
keytranslation ext(byte code) {
    return {2, {0, code}, false, false};
}

// One row of the table: a key with its modifier bits and the result expected, or a run of keys
// when through is set.
struct keycase {
    const char *name;
    int key;
    unsigned modifiers;
    keytranslation expected;
    int through = 0; // a run of keys up to this one, each one code on
};

const keycase keycases[] = {
    // Characters come from the text event so layout, Shift and Caps Lock apply.
    {"letter waits for its text", 'a', 0, text()},
    {"Shift+letter waits for the shifted text", 'a', mod_shift, text()},
    {"space waits for its text", ' ', 0, text()},
    {"digits 0..9 wait for their text", '0', 0, text(), '9'},
    {"Shift+a..f waits for the capitals A..F", 'a', mod_shift, text(), 'f'},
    {"NumLock bit is not taken for a modifier", '1', mod_numlock, text()},
    {"a non-ASCII key's shifted text may be ASCII (Shift+ß is ?)", key_nonascii, mod_shift, text()},
    {"Ctrl with a non-ASCII key gives nothing", key_nonascii, mod_ctrl, keytranslation{}},

    {"Escape", key_escape, 0, ch(0x1B)},
    {"Shift+Escape is Escape", key_escape, mod_shift, ch(0x1B)},
    {"Ctrl+[ is Escape too", '[', mod_ctrl, ch(0x1B)},
    {"Ctrl+\\", '\\', mod_ctrl, ch(0x1C)},
    {"Ctrl+]", ']', mod_ctrl, ch(0x1D)},
    {"Enter", key_return, 0, ch(0x0D)},
    {"Ctrl+Enter is line feed", key_return, mod_ctrl, ch(0x0A)},
    {"Backspace", key_backspace, 0, ch(0x08)},
    {"Ctrl+Backspace is DEL", key_backspace, mod_ctrl, ch(0x7F)},
    {"Tab", key_tab, 0, ch(0x09)},
    {"Shift+Tab is back-tab, not Tab", key_tab, mod_shift, ext(0x0F)},
    {"Ctrl+A..Z are 01..1A", 'a', mod_ctrl, ch(0x01), 'z'},
    {"Ctrl+Q on AZERTY (QWERTY A place) goes by the letter", 'q', mod_ctrl, ch(0x11)},

    {"Home", key_home, 0, ext(0x47)},
    {"Left", key_left, 0, ext(0x4B)},
    {"PgDn", key_pagedown, 0, ext(0x51)},
    {"Del", key_delete, 0, ext(0x53)},
    {"Shift+End is plain End", key_end, mod_shift, ext(0x4F)},
    {"Ctrl+Left", key_left, mod_ctrl, ext(0x73)},
    {"Ctrl+PgUp is 84, out of the 73..77 run", key_pageup, mod_ctrl, ext(0x84)},
    {"Ctrl+Up", key_up, mod_ctrl, ext(0x8D)},
    {"Ctrl+Down is 91, not Down's 50", key_down, mod_ctrl, ext(0x91)},
    {"Ctrl+Ins", key_insert, mod_ctrl, ext(0x92)},
    {"Ctrl+Del", key_delete, mod_ctrl, ext(0x93)},
    {"Alt+Home", key_home, mod_alt, ext(0x97)},
    {"Alt+Down", key_down, mod_alt, ext(0xA0)},
    {"Alt+Del", key_delete, mod_alt, ext(0xA3)},

    {"F1..F10", key_f1, 0, ext(0x3B), key_f10},
    {"Shift+F1..F10", key_f1, mod_shift, ext(0x54), key_f10},
    {"Ctrl+F1..F10", key_f1, mod_ctrl, ext(0x5E), key_f10},
    {"Alt+F1..F10", key_f1, mod_alt, ext(0x68), key_f10},
    {"F12", key_f12, 0, ext(0x86)},
    {"Shift+F11 is a key, not the fullscreen toggle", key_f11, mod_shift, ext(0x87)},
    {"Ctrl+F12", key_f12, mod_ctrl, ext(0x8A)},
    {"Alt+F11", key_f11, mod_alt, ext(0x8B)},

    {"Alt+Q starts the top letter row", 'q', mod_alt, ext(0x10)},
    {"Alt+P ends the top letter row", 'p', mod_alt, ext(0x19)},
    {"Alt+A starts the home row", 'a', mod_alt, ext(0x1E)},
    {"Alt+D", 'd', mod_alt, ext(0x20)},
    {"Alt+L ends the home row", 'l', mod_alt, ext(0x26)},
    {"Alt+Z starts the bottom row", 'z', mod_alt, ext(0x2C)},
    {"Alt+B", 'b', mod_alt, ext(0x30)},
    {"Alt+N", 'n', mod_alt, ext(0x31)},
    {"Alt+M", 'm', mod_alt, ext(0x32)},
    {"Alt+O on Dvorak (QWERTY S place) goes by the letter", 'o', mod_alt, ext(0x18)},
    {"Alt+1..9", '1', mod_alt, ext(0x78), '9'},
    {"Alt+0 follows Alt+9", '0', mod_alt, ext(0x81)},
    {"Alt+-", '-', mod_alt, ext(0x82)},
    {"Alt+=", '=', mod_alt, ext(0x83)},
    {"Alt+Shift+letter is still Alt+letter", 'd', mod_alt | mod_shift, ext(0x20)},
    {"Ctrl+Shift+Left is still Ctrl+Left", key_left, mod_ctrl | mod_shift, ext(0x73)},

    {"keypad 7 without NumLock is Home", key_kp7, 0, ext(0x47)},
    {"keypad period without NumLock is Del", key_kpperiod, 0, ext(0x53)},
    {"keypad 5 without NumLock is nothing", key_kp5, 0, nothing()},
    {"Ctrl+keypad 4 is Ctrl+Left", key_kp4, mod_ctrl, ext(0x73)},
    {"keypad 7 with NumLock waits for its digit", key_kp7, mod_numlock, text()},
    {"keypad period with NumLock waits for its text", key_kpperiod, mod_numlock, text()},
    {"keypad Enter is Enter", key_kpenter, mod_numlock, ch(0x0D)},
    {"keypad plus waits for its text", key_kpplus, 0, text()},

    {"F11 toggles fullscreen", key_f11, 0, toggle()},
    {"Alt+Enter toggles fullscreen", key_return, mod_alt, toggle()},

    {"Ctrl+digit is nothing", '1', mod_ctrl, nothing()},
    {"Ctrl+Alt+letter is nothing, not Alt+letter", 'd', mod_ctrl | mod_alt, nothing()},
    {"Ctrl+Alt+Del is nothing", key_delete, mod_ctrl | mod_alt, nothing()},
    {"Ctrl+Tab is nothing", key_tab, mod_ctrl, nothing()},
    {"unknown key is nothing", key_unknown, 0, nothing()},
};

// Expands every row into its keys and compares each translation field by field; codes are compared
// only up to the count, so bytes past it in code never matter.
TEST(TranslateKey, GivesTheConsoleCodes) {
    for (const keycase &c : keycases) {
        // A through of 0 means a single key, so a run can never end on key value 0.
        int last = c.through ? c.through : c.key;
        // A run counts key values up one at a time, so it holds only where the key constants
        // between its ends are consecutive, as for key_f1 to key_f10.
        for (int key = c.key; key <= last; ++key) {
            // Names both the row and the key, since one row can cover up to 26 keys.
            SCOPED_TRACE(std::string(c.name) + ", key " + std::to_string(key));
            keytranslation expected = c.expected;
            // Only rows with codes shift: the last code rises by the key's distance from the
            // first, so in Ctrl+A..Z the key 'z' is 25 past 'a' and expects 0x01 + 25 = 0x1A;
            // text, nothing and toggle rows hold unchanged for every key.
            if (expected.count > 0)
                expected.code[expected.count - 1] += key - c.key;
            keytranslation got = translatekey(key, c.modifiers);
            // ASSERT leaves the whole test, not just this key, so a wrong count stops the
            // remaining rows and the code loop never runs past a count that differs.
            ASSERT_EQ(got.count, expected.count);
            for (int i = 0; i < got.count; ++i)
                EXPECT_EQ(got.code[i], expected.code[i]) << "code " << i;
            EXPECT_EQ(got.fromtext, expected.fromtext);
            EXPECT_EQ(got.fullscreen, expected.fullscreen);
        }
    }
}

// One text case: the UTF-8 input, the most codes the call may write, and the ASCII it must keep.
struct textcase {
    const char *name;
    const char *utf8;
    int max;
    const char *expected;
};

const textcase textcases[] = {
    {"ASCII is copied", "Ab1 ", 8, "Ab1 "},
    {"both bytes of e-acute are dropped", "\xC3\xA9", 8, ""},
    {"ASCII around multi-byte characters keeps its order",
     "a\xC3\xA9"
     "b\xE2\x82\xAC"
     "c\xF0\x9F\x98\x80",
     8, "abc"},
    {"max stops the copy", "abcdef", 3, "abc"},
    {"dropped bytes do not count toward max",
     "\xC3\xA9"
     "ab",
     2, "ab"},
};

TEST(TranslateText, KeepsOnlyAscii) {
    // A filler above 0x7F, so it cannot be mistaken for a copied ASCII byte.
    constexpr byte untouched = 0xEE;
    for (const textcase &c : textcases) {
        SCOPED_TRACE(c.name);
        // Sixteen bytes leave room past every max in the table (at most 8), so codes[c.max] is
        // inside the array.
        byte codes[16];
        std::memset(codes, untouched, sizeof codes);
        // The return value is the number of codes written, and only that many are compared.
        int count = translatetext(c.utf8, codes, c.max);
        EXPECT_EQ(std::string(codes, codes + count), c.expected);
        // With "abcdef" and max 3 the copy stops at "abc", and codes[3] must still hold the filler
        // although 'd' was left.
        EXPECT_EQ(codes[c.max], untouched) << "wrote past max";
    }
}

} // namespace
