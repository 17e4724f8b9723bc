// The US layout behind non-Latin layouts: what each key position types, and
// which characters mark a layout as Latin (and so keep their own meaning).
#include "platform/uslayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expectation for ustyped, or with through set a run of them: the row's expected character
// belongs to its first usage, and each later usage in the run expects one character further on.
struct typedcase {
    const char *name;
    int usage;
    bool shift, capslock;
    char expected;
    int through = 0; // a run of usages up to this one, each one character on
};

// An expected 0 means the position types nothing. In the first run, usage 0x05 expects 'a' + 1 =
// 'b' and usage 0x1D expects 'a' + 25 = 'z'; in the digit run, 0x26 expects '1' + 8 = '9', which
// is why 0 needs its own row at 0x27.
const typedcase typedcases[] = {
    {"A..Z are usages 4..29 in order", 0x04, false, false, 'a', 0x1D},
    {"Shift gives the capitals the commands use", 0x04, true, false, 'A', 0x1D},
    {"Caps Lock gives capitals too", 0x0B, false, true, 'H'},
    {"Shift with Caps Lock gives small letters", 0x13, true, true, 'p'},
    {"1..9 follow Z", 0x1E, false, false, '1', 0x26},
    {"0 comes after 9, not before 1", 0x27, false, false, '0'},
    {"Caps Lock leaves digits alone", 0x1E, false, true, '1'},
    {"Shift+1 is !", 0x1E, true, false, '!'},
    {"Shift+2 is @ on the US layout (not \" as in the UK)", 0x1F, true, false, '@'},
    {"Shift+0 is )", 0x27, true, false, ')'},
    {"space bar", 0x2C, false, false, ' '},
    {"Shift+space is space", 0x2C, true, false, ' '},
    {"minus", 0x2D, false, false, '-'},
    {"Shift+equals is plus", 0x2E, true, false, '+'},
    {"brackets", 0x2F, false, false, '['},
    {"backslash", 0x31, false, false, '\\'},
    {"Shift+backslash is bar", 0x31, true, false, '|'},
    {"semicolon, after the non-US hash key", 0x33, false, false, ';'},
    {"Shift+quote is double quote", 0x34, true, false, '"'},
    {"grave", 0x35, false, false, '`'},
    {"Shift+slash is question mark", 0x38, true, false, '?'},
    {"no usage 0 key", 0x00, false, false, 0},
    {"usage 3 is an error code, not a key", 0x03, false, false, 0},
    {"Enter types nothing here", 0x28, false, false, 0},
    {"Escape types nothing here", 0x29, false, false, 0},
    {"the non-US hash key is not on a US keyboard", 0x32, false, false, 0},
    {"Caps Lock itself types nothing", 0x39, false, false, 0},
    {"the non-US backslash key is not on a US keyboard", 0x64, false, false, 0},
    {"keypad 1 is the keypad's business", 0x59, false, false, 0},
    {"past the table", 0x1FF, false, false, 0},
    {"negative", -4, false, false, 0},
};

TEST(UsLayout, TypesTheUsCharacterOfEachPosition) {
    for (const typedcase &c : typedcases) {
        // A row without through runs exactly once, for its own usage.
        int last = c.through ? c.through : c.usage;
        for (int usage = c.usage; usage <= last; usage++) {
            // Rows that expect nothing keep 0 instead of adding the offset, so 0 never turns into
            // some other character.
            char expected = static_cast<char>(c.expected ? c.expected + (usage - c.usage) : 0);
            // Naming the usage as well as the row shows which member of a run failed.
            SCOPED_TRACE(std::string(c.name) + ", usage " + std::to_string(usage));
            EXPECT_EQ(ustyped(usage, c.shift, c.capslock), expected);
            // Only rows with neither Shift nor Caps Lock expect the unshifted character, so only
            // they also hold usunshifted to the same answer as ustyped.
            if (!c.shift && !c.capslock) {
                EXPECT_EQ(usunshifted(usage), expected);
            }
        }
    }
}

// A code point and whether islatin should count it as Latin.
struct latincase {
    const char *name;
    uint32_t codepoint;
    bool latin;
};

// Most ranges are probed at both edges: 0x36F is Latin and 0x370 is not; 0x1E00 and 0x1EFF are,
// while 0x1DFF and 0x1F00 are not; 0xFB01 is, and 0xFB13 is not. A value past 0x10FFFF must be
// refused, not read as some character.
const latincase latincases[] = {
    {"ASCII letter", 'q', true},
    {"ASCII symbol from a French digit key", '&', true},
    {"French e acute on the 2 key", 0xE9, true},
    {"German sharp s", 0xDF, true},
    {"French superscript two, left of 1", 0xB2, true},
    {"Turkish dotless i", 0x131, true},
    {"Vietnamese o with horn", 0x1A1, true},
    {"IPA schwa", 0x259, true},
    {"combining acute from a dead key", 0x301, true},
    {"last combining mark", 0x36F, true},
    {"Vietnamese a with dot below", 0x1EA1, true},
    {"first of Latin Extended Additional", 0x1E00, true},
    {"last of Latin Extended Additional", 0x1EFF, true},
    {"Latin ligature fi", 0xFB01, true},
    {"first Greek code point", 0x370, false},
    {"Greek alpha", 0x3B1, false},
    {"Cyrillic ef on the A key", 0x444, false},
    {"Cyrillic io on the grave key", 0x451, false},
    {"Ukrainian ie", 0x454, false},
    {"Armenian", 0x561, false},
    {"Hebrew shin on the A key", 0x5E9, false},
    {"Arabic sheen on the A key", 0x634, false},
    {"Thai", 0xE1F, false},
    {"Georgian", 0x10D0, false},
    {"just below Latin Extended Additional", 0x1DFF, false},
    {"Greek Extended, just past it", 0x1F00, false},
    {"euro sign: not a letter of any layout's script", 0x20AC, false},
    {"Hangul", 0xD55C, false},
    {"Hiragana", 0x3042, false},
    {"Armenian ligature, just past the Latin ones", 0xFB13, false},
    {"beyond Unicode", 0x110000, false},
};

TEST(UsLayout, TellsLatinCharactersFromOthers) {
    for (const latincase &c : latincases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(islatin(c.codepoint), c.latin);
    }
}

} // namespace

namespace {

// expected is the usage that usstandin should return, or 0 when the typed character keeps the
// layout's own meaning.
struct standincase {
    const char *name;
    uint32_t codepoint;
    int usage;
    int expected;
};

// A non-Latin character gives back its own usage. It gives 0 when the character is ASCII or
// another Latin character, or when the usage is one where the US layout types nothing: 0x3A here,
// or usage 0.
const standincase standincases[] = {
    {"a Cyrillic letter stands for the US key at its place", 0x444, 0x04, 0x04},
    {"a Greek letter does too", 0x3B1, 0x16, 0x16},
    {"a Hebrew letter on the digit row does too", 0x5D0, 0x1E, 0x1E},
    {"an ASCII character keeps the layout's meaning", 'q', 0x04, 0},
    {"a Latin letter beyond ASCII keeps it (AZERTY's e-acute)", 0xE9, 0x1F, 0},
    {"no US key with a character there (F1) keeps it", 0x444, 0x3A, 0},
    {"no key at all (usage 0) keeps it", 0x444, 0, 0},
};

TEST(UsLayout, TellsWhichKeysStandInForUsKeys) {
    for (const standincase &c : standincases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(usstandin(c.codepoint, c.usage), c.expected);
    }
}

} // namespace
