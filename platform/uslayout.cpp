// The US layout's characters by HID usage id, and which code points count
// as Latin. Usage ids from the USB HID Usage Tables, Keyboard/Keypad page.
#include "platform/uslayout.h"

namespace {

// Letters A to Z are usages 0x04 to 0x1D in order.
constexpr int firstletter = 0x04;
constexpr int lastletter = 0x1D;

struct uskey {
    int usage;
    char plain, shifted;
};

constexpr uskey otherkeys[] = {
    {0x1E, '1', '!'},  {0x1F, '2', '@'}, {0x20, '3', '#'},  {0x21, '4', '$'}, {0x22, '5', '%'},
    {0x23, '6', '^'},  {0x24, '7', '&'}, {0x25, '8', '*'},  {0x26, '9', '('}, {0x27, '0', ')'},
    {0x2C, ' ', ' '},  {0x2D, '-', '_'}, {0x2E, '=', '+'},  {0x2F, '[', '{'}, {0x30, ']', '}'},
    {0x31, '\\', '|'}, {0x33, ';', ':'}, {0x34, '\'', '"'}, {0x35, '`', '~'}, {0x36, ',', '<'},
    {0x37, '.', '>'},  {0x38, '/', '?'},
};

struct coderange {
    uint32_t first, last;
};

// Everything below Greek is Latin: ASCII, Latin-1, Latin Extended-A and B,
// IPA, spacing modifiers and combining accents (dead keys type these).
constexpr coderange latinranges[] = {
    {0x0000, 0x036F}, // up to the end of the combining diacritical marks
    {0x1E00, 0x1EFF}, // Latin Extended Additional (Vietnamese)
    {0x2C60, 0x2C7F}, // Latin Extended-C
    {0xA720, 0xA7FF}, // Latin Extended-D
    {0xAB30, 0xAB6F}, // Latin Extended-E
    {0xFB00, 0xFB06}, // Latin ligatures
};

const uskey *otherkey(int usage) {
    for (const uskey &key : otherkeys)
        if (key.usage == usage)
            return &key;
    return nullptr;
}

bool isletter(int usage) {
    return usage >= firstletter && usage <= lastletter;
}

} // namespace

char usunshifted(int usage) {
    return ustyped(usage, false, false);
}

char ustyped(int usage, bool shift, bool capslock) {
    if (isletter(usage))
        return static_cast<char>((shift != capslock ? 'A' : 'a') + usage - firstletter);
    const uskey *key = otherkey(usage);
    if (!key)
        return 0;
    return shift ? key->shifted : key->plain;
}

bool islatin(uint32_t codepoint) {
    for (const coderange &range : latinranges)
        if (codepoint >= range.first && codepoint <= range.last)
            return true;
    return false;
}

int usstandin(uint32_t codepoint, int usage) {
    return codepoint >= 0x80 && !islatin(codepoint) && usunshifted(usage) != 0 ? usage : 0;
}
