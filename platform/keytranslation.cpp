// Key translation: a key press and its modifiers become the codes an IBM PC
// console read gives, from tables of the keys without a character.
#include "platform/keytranslation.h"

#include <string_view>

namespace {

// Which modifier column of the tables a key press reads.
enum modstate { plain, shifted, ctrl, alt, modstates, unmapped };

// Ctrl+Alt chords give nothing. With Ctrl or Alt held Shift is ignored (as the
// PC BIOS does), so Ctrl+Shift+Left is Ctrl+Left. NumLock only matters on the keypad.
modstate modstateof(unsigned modifiers) {
    bool withctrl = modifiers & mod_ctrl;
    bool withalt = modifiers & mod_alt;
    if (withctrl && withalt)
        return unmapped;
    if (withctrl)
        return ctrl;
    if (withalt)
        return alt;
    return (modifiers & mod_shift) ? shifted : plain;
}

bool ischord(modstate state) {
    return state == ctrl || state == alt;
}

// What one table cell yields.
struct yield {
    enum kind { nothing, single, extended, fullscreen } what;
    byte code;
};

constexpr yield none{yield::nothing, 0};
constexpr yield toggle{yield::fullscreen, 0};
constexpr yield ch(byte code) {
    return {yield::single, code};
}
constexpr yield ext(byte code) {
    return {yield::extended, code};
}

struct noncharacterkey {
    int key;
    yield bystate[modstates]; // plain, Shift, Ctrl, Alt
};

// Keys without a character. Shift leaves the navigation keys as they are.
constexpr noncharacterkey noncharacterkeys[] = {
    {key_escape, {ch(0x1B), ch(0x1B), none, none}},
    {key_return, {ch(0x0D), ch(0x0D), ch(0x0A), toggle}},
    {key_tab, {ch(0x09), ext(0x0F), none, none}},
    {key_backspace, {ch(0x08), ch(0x08), ch(0x7F), none}},
    {key_home, {ext(0x47), ext(0x47), ext(0x77), ext(0x97)}},
    {key_up, {ext(0x48), ext(0x48), ext(0x8D), ext(0x98)}},
    {key_pageup, {ext(0x49), ext(0x49), ext(0x84), ext(0x99)}},
    {key_left, {ext(0x4B), ext(0x4B), ext(0x73), ext(0x9B)}},
    {key_right, {ext(0x4D), ext(0x4D), ext(0x74), ext(0x9D)}},
    {key_end, {ext(0x4F), ext(0x4F), ext(0x75), ext(0x9F)}},
    {key_down, {ext(0x50), ext(0x50), ext(0x91), ext(0xA0)}},
    {key_pagedown, {ext(0x51), ext(0x51), ext(0x76), ext(0xA1)}},
    {key_insert, {ext(0x52), ext(0x52), ext(0x92), ext(0xA2)}},
    {key_delete, {ext(0x53), ext(0x53), ext(0x93), ext(0xA3)}},
    {key_f1, {ext(0x3B), ext(0x54), ext(0x5E), ext(0x68)}},
    {key_f2, {ext(0x3C), ext(0x55), ext(0x5F), ext(0x69)}},
    {key_f3, {ext(0x3D), ext(0x56), ext(0x60), ext(0x6A)}},
    {key_f4, {ext(0x3E), ext(0x57), ext(0x61), ext(0x6B)}},
    {key_f5, {ext(0x3F), ext(0x58), ext(0x62), ext(0x6C)}},
    {key_f6, {ext(0x40), ext(0x59), ext(0x63), ext(0x6D)}},
    {key_f7, {ext(0x41), ext(0x5A), ext(0x64), ext(0x6E)}},
    {key_f8, {ext(0x42), ext(0x5B), ext(0x65), ext(0x6F)}},
    {key_f9, {ext(0x43), ext(0x5C), ext(0x66), ext(0x70)}},
    {key_f10, {ext(0x44), ext(0x5D), ext(0x67), ext(0x71)}},
    {key_f11, {toggle, ext(0x87), ext(0x89), ext(0x8B)}},
    {key_f12, {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)}},
};

// Character keys that give a code with Ctrl or Alt: the key at position i of
// keys yields first's code + i. Letters go by name, so any layout works.
struct chordrun {
    modstate state;
    std::string_view keys;
    yield first;
};

constexpr chordrun chordruns[] = {
    {ctrl, "abcdefghijklmnopqrstuvwxyz", ch(0x01)},
    {ctrl, "[\\]", ch(0x1B)},
    {alt, "qwertyuiop", ext(0x10)},
    {alt, "asdfghjkl", ext(0x1E)},
    {alt, "zxcvbnm", ext(0x2C)},
    {alt, "1234567890-=", ext(0x78)},
};

struct padkey {
    int key;
    int navigation;
};

// The keypad as the navigation keys it doubles as; kp5 is none of them.
constexpr padkey padkeys[] = {
    {key_kp0, key_insert},   {key_kp1, key_end},         {key_kp2, key_down},
    {key_kp3, key_pagedown}, {key_kp4, key_left},        {key_kp5, key_unknown},
    {key_kp6, key_right},    {key_kp7, key_home},        {key_kp8, key_up},
    {key_kp9, key_pageup},   {key_kpperiod, key_delete}, {key_kpenter, key_return},
};

// Names up to 0xFF are layout characters; past 0x7E they are non-ASCII ones
// (the e-acute key on AZERTY) whose shifted text may still be ASCII.
bool ischaracter(int key) {
    return key >= ' ' && key < key_return && key != 0x7F;
}

bool isdigitpad(int key) {
    return key >= key_kp0 && key <= key_kpperiod;
}

bool isoperatorpad(int key) {
    return key >= key_kpdivide && key <= key_kpplus;
}

// NumLock only turns the keypad into digits without Ctrl or Alt; with them it
// stays the navigation pad.
bool typestext(int key, unsigned modifiers, modstate state) {
    if (ischord(state))
        return false;
    return ischaracter(key) || isoperatorpad(key) || (isdigitpad(key) && (modifiers & mod_numlock));
}

int padnavigation(int key) {
    for (const padkey &pad : padkeys)
        if (pad.key == key)
            return pad.navigation;
    return key;
}

yield chordyield(int key, modstate state) {
    if (key >= 0x80)
        return none;
    for (const chordrun &run : chordruns) {
        std::string_view::size_type at = run.keys.find(static_cast<char>(key));
        if (run.state == state && at != std::string_view::npos)
            return {run.first.what, static_cast<byte>(run.first.code + at)};
    }
    return none;
}

yield noncharacteryield(int key, modstate state) {
    for (const noncharacterkey &named : noncharacterkeys)
        if (named.key == key)
            return named.bystate[state];
    return none;
}

keytranslation translationof(yield y) {
    keytranslation result{};
    switch (y.what) {
    case yield::nothing:
        break;
    case yield::single:
        result.count = 1;
        result.code[0] = y.code;
        break;
    case yield::extended:
        result.count = 2;
        result.code[1] = y.code;
        break;
    case yield::fullscreen:
        result.fullscreen = true;
        break;
    }
    return result;
}

} // namespace

keytranslation translatekey(int key, unsigned modifiers) {
    modstate state = modstateof(modifiers);
    if (state == unmapped)
        return {};
    if (typestext(key, modifiers, state)) {
        keytranslation result{};
        result.fromtext = true;
        return result;
    }
    key = padnavigation(key);
    if (ischaracter(key))
        return translationof(chordyield(key, state));
    return translationof(noncharacteryield(key, state));
}

int translatetext(const char *utf8, byte codes[], int max) {
    int count = 0;
    for (const char *at = utf8; *at != '\0' && count < max; ++at) {
        byte b = static_cast<byte>(*at);
        // Every byte of a multi-byte character is 0x80 or above.
        if (b < 0x80)
            codes[count++] = b;
    }
    return count;
}
