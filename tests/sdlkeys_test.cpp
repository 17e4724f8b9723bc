// The SDL window's keys: runs of SDL key and text events, as X11 sends them
// for each press, and the exact codes the editor reads from them.
#include "platform/window_sdl_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a key-down event with only the sym, scancode and modifiers set; the value-initialised
// event leaves every other field zero, so readsdlkey sees no leftover data.
SDL_Event down(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

// Builds a text-input event. strncpy copies at most one byte less than the buffer, and the zeroed
// event keeps the last byte as the terminator even for over-long input.
SDL_Event typed(const char *utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

// One parameterised case: the events fed in order to a single reader, the codes expected from the
// whole run joined together, and how many of the events set the fullscreen flag.
struct presscase {
    const char *name;
    std::vector<SDL_Event> events;
    std::vector<byte> codes;
    // Defaults to 0, so most cases leave it out.
    int fullscreens = 0;
};

// Cyrillic ef and yeru, on the keys where a US keyboard has A and S.
constexpr SDL_Keycode cyrillicef = 0x444, cyrillicyeru = 0x44B;
// The keycode the AZERTY case gives for the key on the US 2 scancode.
constexpr SDL_Keycode eacute = 0xE9;

// Each code list is what the whole run yields. An extended key appears as 0 and then its second
// code, as in {0, 0x47}. The Alt+D cases show that the reader keeps state between calls: the one
// text event right after a handled key is dropped, and the next one counts.
const presscase presscases[] = {
    {"a letter gives its text once, not its key as well",
     {down('a', SDL_SCANCODE_A), typed("a")},
     {'a'}},
    {"9 selects colour 9", {down('9', SDL_SCANCODE_9), typed("9")}, {'9'}},
    {"Shift+f types the capital F", {down('f', SDL_SCANCODE_F, KMOD_LSHIFT), typed("F")}, {'F'}},
    {"Caps Lock capitals come from the text",
     {down('s', SDL_SCANCODE_S, KMOD_CAPS), typed("S")},
     {'S'}},
    {"NumLock makes keypad 7 the digit, not Home",
     {down(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM), typed("7")},
     {'7'}},
    {"keypad 7 without NumLock is Home", {down(SDLK_KP_7, SDL_SCANCODE_KP_7)}, {0, 0x47}},
    {"Alt+D gives its code and drops its text; the next key's text counts",
     {down('d', SDL_SCANCODE_D, KMOD_LALT), typed("d"), down('7', SDL_SCANCODE_7), typed("7")},
     {0, 0x20, '7'}},
    {"only the one text after a key is dropped",
     {down('d', SDL_SCANCODE_D, KMOD_LALT), typed("d"), typed("x")},
     {0, 0x20, 'x'}},
    {"Ctrl+digit gives nothing, and its text is dropped too",
     {down('1', SDL_SCANCODE_1, KMOD_LCTRL), typed("1")},
     {}},
    {"Escape and Shift+Escape both give Escape",
     {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LSHIFT)},
     {0x1B, 0x1B}},
    {"Ctrl+Down is its own code, not Down's",
     {down(SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LCTRL)},
     {0, 0x91}},
    {"a Cyrillic key stands for the US key at its place",
     {down(cyrillicef, SDL_SCANCODE_A), typed("\xD1\x84")},
     {'a'}},
    {"Shift with a Cyrillic key types the US capital",
     {down(cyrillicyeru, SDL_SCANCODE_S, KMOD_LSHIFT), typed("\xD0\xAB")},
     {'S'}},
    {"AZERTY's e-acute key with Shift types its digit from the text",
     {down(eacute, SDL_SCANCODE_2, KMOD_LSHIFT), typed("2")},
     {'2'}},
    {"text with no key before it (an input method) gives its ASCII",
     {typed("a\xC3\xA9z")},
     {'a', 'z'}},
    {"F11 toggles fullscreen and gives no code", {down(SDLK_F11, SDL_SCANCODE_F11)}, {}, 1},
    {"Alt+Enter toggles fullscreen, its text dropped",
     {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), typed("\r")},
     {},
     1},
    {"a key release or other event gives nothing",
     {SDL_Event{SDL_KEYUP}, SDL_Event{SDL_MOUSEMOTION}},
     {}},
};

// gtest prints a parameter in failure messages through PrintTo, so a failing case shows its
// sentence instead of the raw bytes of its events.
void PrintTo(const presscase &c, std::ostream *out) {
    *out << c.name;
}

class SdlKeys : public testing::TestWithParam<presscase> {};

TEST_P(SdlKeys, GiveTheCodes) {
    const presscase &c = GetParam();
    // A new reader for each case, so a pending drop of text from one case never reaches another.
    sdlkeyreader reader;
    std::vector<byte> got;
    int fullscreens = 0;
    for (const SDL_Event &event : c.events) {
        // 16 codes is more than any single event in these cases yields.
        byte codes[16];
        bool fullscreen = true; // must be cleared by every event that is not the toggle
        // The return value is how many codes were written, and only those are appended.
        int count = readsdlkey(reader, event, codes, sizeof codes, fullscreen);
        got.insert(got.end(), codes, codes + count);
        // The bool adds as 0 or 1, which counts the events that asked for the toggle.
        fullscreens += fullscreen;
    }
    EXPECT_EQ(got, c.codes);
    EXPECT_EQ(fullscreens, c.fullscreens);
}

// Test names may hold only letters, digits and '_', so every other character becomes '_'. For
// example, "9 selects colour 9" becomes "9_selects_colour_9".
std::string casename(const testing::TestParamInfo<presscase> &info) {
    std::string name;
    for (const char *at = info.param.name; *at; ++at)
        name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Presses, SdlKeys, testing::ValuesIn(presscases), casename);

// The codes stop at max: an extended code never overruns a one-code buffer.
TEST(SdlKeysMax, StopsAtMax) {
    sdlkeyreader reader;
    // Both bytes start as the sentinel 0xEE, which shows which bytes the call wrote.
    byte codes[2] = {0xEE, 0xEE};
    bool fullscreen = false;
    // Home yields a leading 0 and a second code. With max 1 only the 0 is written, the count is 1,
    // and codes[1] keeps the sentinel.
    EXPECT_EQ(readsdlkey(reader, down(SDLK_HOME, SDL_SCANCODE_HOME), codes, 1, fullscreen), 1);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0xEE);
    sdlkeyreader fresh; // the Home press above drops the text after it
    // Text of three letters with room for one gives only 'a'.
    EXPECT_EQ(readsdlkey(fresh, typed("abc"), codes, 1, fullscreen), 1);
    EXPECT_EQ(codes[0], 'a');
    EXPECT_EQ(codes[1], 0xEE);
}

} // namespace
