// The icon's pixel art: a creature in the editor's grid, one pixel of it
// shown as the cursor shows it (the complement), above the colour strip.
#include "platform/icon.h"

#include <cassert>
#include <cstring>
#include <string>

namespace {

// Hex digits are colour indices; '.' is transparent.
constexpr const char *art[iconart] = {
    ".77777777777777.", //
    "7000000000000007", //
    "7000000000000007", //
    "7000a00000a00007", //
    "70000a000a000007", //
    "7000aaaaaaa00007", //
    "700aa0aaa0aa0007", //
    "70aaaaa5aaaaa007", //
    "70a0aaaaaaa0a007", //
    "70a0a00000a0a007", //
    "70000aa0aa000007", //
    "7000000000000007", //
    "7000000000000007", //
    "7777777777777777", //
    "0123456789abcdef", //
    ".123456789abcde.", //
};

constexpr bool rowsarewhole() {
    for (const char *row : art)
        if (std::char_traits<char>::length(row) != iconart)
            return false;
    return true;
}
static_assert(rowsarewhole(), "every row of the art is iconart pixels");

byte hexvalue(char digit) {
    assert((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'));
    return static_cast<byte>(digit <= '9' ? digit - '0' : digit - 'a' + 10);
}

} // namespace

byte iconpixel(int x, int y) {
    assert(x >= 0 && x < iconart && y >= 0 && y < iconart);
    char digit = art[y][x];
    return digit == '.' ? icontransparent : hexvalue(digit);
}

void iconimage(int size, byte *pixels) {
    assert(size >= iconart);
    int scale = size / iconart;
    int offset = (size - iconart * scale) / 2;
    std::memset(pixels, icontransparent, static_cast<size_t>(size) * size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int artx = (x - offset) / scale, arty = (y - offset) / scale;
            if (x >= offset && y >= offset && artx < iconart && arty < iconart)
                pixels[y * size + x] = iconpixel(artx, arty);
        }
}
