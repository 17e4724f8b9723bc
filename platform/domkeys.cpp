// DOM keys to console codes: tables from the DOM's key and code names to the
// key translation's key names, then the same translation the SDL window uses.
#include "platform/domkeys.h"

#include <cstddef>
#include <string_view>

namespace {

struct domname {
    std::string_view name;
    int key;
};

// Keys without a character, by KeyboardEvent.key.
constexpr domname namedkeys[] = {
    {"Enter", key_return},   {"Escape", key_escape},
    {"Tab", key_tab},        {"Backspace", key_backspace},
    {"Insert", key_insert},  {"Delete", key_delete},
    {"Home", key_home},      {"End", key_end},
    {"PageUp", key_pageup},  {"PageDown", key_pagedown},
    {"ArrowUp", key_up},     {"ArrowDown", key_down},
    {"ArrowLeft", key_left}, {"ArrowRight", key_right},
    {"F1", key_f1},          {"F2", key_f2},
    {"F3", key_f3},          {"F4", key_f4},
    {"F5", key_f5},          {"F6", key_f6},
    {"F7", key_f7},          {"F8", key_f8},
    {"F9", key_f9},          {"F10", key_f10},
    {"F11", key_f11},        {"F12", key_f12},
};

// The keypad, by KeyboardEvent.code: its key follows NumLock ("8" or "ArrowUp"),
// and synthetic input does not report NumLock as a modifier.
constexpr domname keypadcodes[] = {
    {"Numpad0", key_kp0},
    {"Numpad1", key_kp1},
    {"Numpad2", key_kp2},
    {"Numpad3", key_kp3},
    {"Numpad4", key_kp4},
    {"Numpad5", key_kp5},
    {"Numpad6", key_kp6},
    {"Numpad7", key_kp7},
    {"Numpad8", key_kp8},
    {"Numpad9", key_kp9},
    {"NumpadDecimal", key_kpperiod},
    {"NumpadEnter", key_kpenter},
    {"NumpadDivide", key_kpdivide},
    {"NumpadMultiply", key_kpmultiply},
    {"NumpadSubtract", key_kpminus},
    {"NumpadAdd", key_kpplus},
};

// With Shift held KeyboardEvent.key is the shifted character ("!" for Shift+1)
// where the translation wants the key's own, as SDL's keysym gives it: these
// keys go by position instead.
constexpr domname unshiftedcodes[] = {
    {"Digit1", '1'},      {"Digit2", '2'},     {"Digit3", '3'},       {"Digit4", '4'},
    {"Digit5", '5'},      {"Digit6", '6'},     {"Digit7", '7'},       {"Digit8", '8'},
    {"Digit9", '9'},      {"Digit0", '0'},     {"Minus", '-'},        {"Equal", '='},
    {"BracketLeft", '['}, {"Backslash", '\\'}, {"BracketRight", ']'},
};

template <size_t count> int find(const domname (&table)[count], std::string_view name) {
    for (const domname &entry : table)
        if (entry.name == name)
            return entry.key;
    return key_unknown;
}

// Bytes of the UTF-8 character that starts with lead.
size_t utf8length(byte lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    return 4;
}

// A character key's KeyboardEvent.key is its one character; other keys have names.
bool onecharacter(std::string_view key) {
    return !key.empty() && utf8length(static_cast<byte>(key[0])) == key.size();
}

// The name of a key with a character, as the translation names keys: by the
// character the layout gives it without Shift.
int characterkey(std::string_view key, std::string_view code, unsigned modifiers) {
    byte first = static_cast<byte>(key[0]);
    if (first >= 0x80)
        return key_nonascii;
    if (first >= 'A' && first <= 'Z')
        return first - 'A' + 'a'; // Shift or Caps Lock
    int unshifted = (modifiers & dom_shift) ? find(unshiftedcodes, code) : key_unknown;
    if (unshifted != key_unknown)
        return unshifted;
    if (first < ' ')
        return key_unknown;
    return first;
}

unsigned keymodifiers(unsigned modifiers, bool numlock) {
    unsigned result = 0;
    if (numlock)
        result |= mod_numlock;
    if (modifiers & dom_shift)
        result |= mod_shift;
    // AltGr types characters, so its Ctrl and Alt are not chords.
    if (modifiers & dom_altgraph)
        return result;
    if (modifiers & dom_ctrl)
        result |= mod_ctrl;
    if (modifiers & dom_alt)
        result |= mod_alt;
    return result;
}

// Keys that give codes the editor has no use for and that the page needs:
// Tab and Shift+Tab move the focus, Enter presses the focused control, and
// Ctrl+letters are the browser's own shortcuts (reload, find, new window).
bool pagekey(int key, unsigned modifiers) {
    bool chord = modifiers & (mod_ctrl | mod_alt);
    if (key == key_tab || key == key_return || key == key_kpenter)
        return !chord;
    return (modifiers & mod_ctrl) && !(modifiers & mod_alt) && key >= 'a' && key <= 'z';
}

} // namespace

domkeypress translatedomkey(const char *key, const char *code, unsigned modifiers) {
    std::string_view keytext(key), position(code);
    domkeypress press{};
    // With the Windows or Command key held it is the system's or browser's shortcut.
    if (modifiers & dom_meta) {
        press.keepdefault = true;
        return press;
    }
    int name = find(keypadcodes, position);
    bool numlock = name != key_unknown && onecharacter(keytext);
    if (name == key_unknown)
        name = onecharacter(keytext) ? characterkey(keytext, position, modifiers)
                                     : find(namedkeys, keytext);
    unsigned held = keymodifiers(modifiers, numlock);
    keytranslation translation = translatekey(name, held);
    if (translation.fromtext && onecharacter(keytext)) {
        press.count = translatetext(key, press.code, 2);
    } else {
        press.count = translation.count;
        for (int i = 0; i < translation.count; i++)
            press.code[i] = translation.code[i];
    }
    press.fullscreen = translation.fullscreen;
    press.keepdefault = !press.fullscreen && (press.count == 0 || pagekey(name, held));
    return press;
}
