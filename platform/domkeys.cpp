// DOM keys to console codes: tables from the DOM's key and code names to the
// key translation's key names, then the same translation the SDL window uses.
#include "platform/domkeys.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/uslayout.h"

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

// Keys with a character on a US layout by KeyboardEvent.code, as the USB HID
// usage ids uslayout.h takes; letters and digits go by rule (usageof).
constexpr domname usagecodes[] = {
    {"Space", 0x2C},        {"Minus", 0x2D},     {"Equal", 0x2E},     {"BracketLeft", 0x2F},
    {"BracketRight", 0x30}, {"Backslash", 0x31}, {"Semicolon", 0x33}, {"Quote", 0x34},
    {"Backquote", 0x35},    {"Comma", 0x36},     {"Period", 0x37},    {"Slash", 0x38},
};

constexpr int usageA = 0x04, usage1 = 0x1E, usage0 = 0x27;

template <size_t count> int find(const domname (&table)[count], std::string_view name) {
    for (const domname &entry : table)
        if (entry.name == name)
            return entry.key;
    return key_unknown;
}

// The HID usage of the key at code, or 0 for one without a US character.
int usageof(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return usageA + code[3] - 'A';
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? usage0 : usage1 + code[5] - '1';
    return find(usagecodes, code) == key_unknown ? 0 : find(usagecodes, code);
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

// The code point of a one-character key.
uint32_t codepointof(std::string_view key) {
    constexpr byte leadbits[] = {0x7F, 0x1F, 0x0F, 0x07};
    uint32_t codepoint = static_cast<byte>(key[0]) & leadbits[key.size() - 1];
    for (size_t i = 1; i < key.size(); i++)
        codepoint = codepoint << 6 | (static_cast<byte>(key[i]) & 0x3F);
    return codepoint;
}

// On a layout whose keys do not type Latin letters (Cyrillic, Greek) a key
// stands for the one at its place on a US layout, as on the desktop, so that
// every command key can be reached. Returns its usage, or 0.
int usstandinof(std::string_view key, std::string_view code) {
    return usstandin(codepointof(key), usageof(code));
}

// The name of a key with a character, as the translation names keys: by the
// character the layout gives it without Shift.
int characterkey(std::string_view key, std::string_view code, unsigned modifiers) {
    int usage = usstandinof(key, code);
    if (usage != 0)
        return usunshifted(usage);
    byte first = static_cast<byte>(key[0]);
    if (first >= 0x80)
        return key_nonascii;
    if (first >= 'A' && first <= 'Z')
        return first - 'A' + 'a'; // Shift or Caps Lock
    // With Shift held KeyboardEvent.key is the shifted character ("!" for
    // Shift+1) where the translation wants the key's own, as SDL's keysym
    // gives it: the key at a US place goes by that place instead.
    char unshifted = (modifiers & dom_shift) ? usunshifted(usageof(code)) : 0;
    if (unshifted != 0)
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

// The code of a key that types: what the US key types for a key that stands
// for one, else the layout's character when it is ASCII.
int typedcode(const char *key, std::string_view code, unsigned modifiers, byte codes[2]) {
    int usage = usstandinof(key, code);
    if (usage == 0)
        return translatetext(key, codes, 2);
    codes[0] = static_cast<byte>(ustyped(usage, modifiers & dom_shift, modifiers & dom_capslock));
    return 1;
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
        press.count = typedcode(key, position, modifiers, press.code);
    } else {
        press.count = translation.count;
        for (int i = 0; i < translation.count; i++)
            press.code[i] = translation.code[i];
    }
    press.fullscreen = translation.fullscreen;
    press.keepdefault = !press.fullscreen && (press.count == 0 || pagekey(name, held));
    return press;
}
