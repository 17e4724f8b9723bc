// SDL key events as the key translation's key names and modifier bits.
#include "platform/window_sdl_keys.h"

#include <algorithm>
#include <cstdint>

#include "platform/uslayout.h"

namespace {

struct sdlkeyname {
    SDL_Keycode sym;
    keyname key;
};

constexpr sdlkeyname sdlkeynames[] = {
    {SDLK_RETURN, key_return}, {SDLK_ESCAPE, key_escape},
    {SDLK_TAB, key_tab},       {SDLK_BACKSPACE, key_backspace},
    {SDLK_INSERT, key_insert}, {SDLK_DELETE, key_delete},
    {SDLK_HOME, key_home},     {SDLK_END, key_end},
    {SDLK_PAGEUP, key_pageup}, {SDLK_PAGEDOWN, key_pagedown},
    {SDLK_UP, key_up},         {SDLK_DOWN, key_down},
    {SDLK_LEFT, key_left},     {SDLK_RIGHT, key_right},
    {SDLK_F1, key_f1},         {SDLK_F2, key_f2},
    {SDLK_F3, key_f3},         {SDLK_F4, key_f4},
    {SDLK_F5, key_f5},         {SDLK_F6, key_f6},
    {SDLK_F7, key_f7},         {SDLK_F8, key_f8},
    {SDLK_F9, key_f9},         {SDLK_F10, key_f10},
    {SDLK_F11, key_f11},       {SDLK_F12, key_f12},
};

struct keypadkey {
    SDL_Scancode scancode;
    keyname key;
};

// The keypad goes by scancode: the layout may give its keys the keysyms of
// the characters they type ('/', '*', ...), which would hide the keypad.
constexpr keypadkey keypadkeys[] = {
    {SDL_SCANCODE_KP_0, key_kp0},           {SDL_SCANCODE_KP_1, key_kp1},
    {SDL_SCANCODE_KP_2, key_kp2},           {SDL_SCANCODE_KP_3, key_kp3},
    {SDL_SCANCODE_KP_4, key_kp4},           {SDL_SCANCODE_KP_5, key_kp5},
    {SDL_SCANCODE_KP_6, key_kp6},           {SDL_SCANCODE_KP_7, key_kp7},
    {SDL_SCANCODE_KP_8, key_kp8},           {SDL_SCANCODE_KP_9, key_kp9},
    {SDL_SCANCODE_KP_PERIOD, key_kpperiod}, {SDL_SCANCODE_KP_ENTER, key_kpenter},
    {SDL_SCANCODE_KP_DIVIDE, key_kpdivide}, {SDL_SCANCODE_KP_MULTIPLY, key_kpmultiply},
    {SDL_SCANCODE_KP_MINUS, key_kpminus},   {SDL_SCANCODE_KP_PLUS, key_kpplus},
};

struct modifierbit {
    Uint16 sdlmod;
    keymodifier mod;
};

constexpr modifierbit modifierbits[] = {
    {KMOD_SHIFT, mod_shift},
    {KMOD_CTRL, mod_ctrl},
    {KMOD_ALT, mod_alt},
    {KMOD_NUM, mod_numlock},
};

// The US key a non-Latin layout's key stands for, or 0. SDL scancodes are
// USB HID usage ids, which the US layout table goes by.
int usstandinof(const SDL_Keysym &keysym) {
    if (keysym.sym & SDLK_SCANCODE_MASK)
        return 0; // a key without a character
    return usstandin(static_cast<uint32_t>(keysym.sym), keysym.scancode);
}

int keyof(const SDL_Keysym &keysym) {
    for (const keypadkey &entry : keypadkeys)
        if (entry.scancode == keysym.scancode)
            return entry.key;
    for (const sdlkeyname &entry : sdlkeynames)
        if (entry.sym == keysym.sym)
            return entry.key;
    if (int usage = usstandinof(keysym))
        return usunshifted(usage);
    if (keysym.sym >= 0x20 && keysym.sym <= 0x7E)
        return keysym.sym;
    // A layout's other character keys (ß, ù, Cyrillic...) type through text.
    if (keysym.sym >= 0x80 && !(keysym.sym & SDLK_SCANCODE_MASK))
        return key_nonascii;
    return key_unknown;
}

unsigned modifiersof(Uint16 sdlmod) {
    unsigned modifiers = 0;
    for (const modifierbit &entry : modifierbits)
        if (sdlmod & entry.sdlmod)
            modifiers |= entry.mod;
    return modifiers;
}

} // namespace

keytranslation translatesdlkey(const SDL_Keysym &keysym) {
    keytranslation press = translatekey(keyof(keysym), modifiersof(keysym.mod));
    int usage = usstandinof(keysym);
    if (press.fromtext && usage != 0) {
        // The layout's text would not be Latin: type what the US key types.
        char typed = ustyped(usage, keysym.mod & KMOD_SHIFT, keysym.mod & KMOD_CAPS);
        press = {1, {static_cast<byte>(typed), 0}, false, false};
    }
    return press;
}

namespace {

int keydown(sdlkeyreader &reader, const SDL_Keysym &keysym, byte codes[], int max,
            bool &fullscreen) {
    keytranslation press = translatesdlkey(keysym);
    reader.droptext = !press.fromtext;
    fullscreen = press.fullscreen;
    int count = std::min(press.count, max);
    std::copy(press.code, press.code + count, codes);
    return count;
}

int textinput(sdlkeyreader &reader, const char *text, byte codes[], int max) {
    if (reader.droptext) {
        reader.droptext = false;
        return 0;
    }
    return translatetext(text, codes, max);
}

} // namespace

int readsdlkey(sdlkeyreader &reader, const SDL_Event &event, byte codes[], int max,
               bool &fullscreen) {
    fullscreen = false;
    switch (event.type) {
    case SDL_KEYDOWN:
        return keydown(reader, event.key.keysym, codes, max, fullscreen);
    case SDL_TEXTINPUT:
        return textinput(reader, event.text.text, codes, max);
    default:
        return 0;
    }
}
