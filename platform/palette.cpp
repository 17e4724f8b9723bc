// The EGA palette and its 24-bit colours.
#include "platform/palette.h"

namespace {

// Channel levels of the rgbRGB encoding.
constexpr uint32_t primarylevel = 0xAA;
constexpr uint32_t secondarylevel = 0x55;

// Bits of the rgbRGB encoding, per channel.
struct channelbits {
    byte primary, secondary;
    int shift;
};
constexpr channelbits redbits = {0x04, 0x20, 16};
constexpr channelbits greenbits = {0x02, 0x10, 8};
constexpr channelbits bluebits = {0x01, 0x08, 0};

uint32_t channel(byte rgbRGB, channelbits bits) {
    uint32_t level = 0;
    if (rgbRGB & bits.primary)
        level += primarylevel;
    if (rgbRGB & bits.secondary)
        level += secondarylevel;
    return level << bits.shift;
}

} // namespace

// Brown (index 6) is 0x14 rather than 0x06: the EGA's one exception to rgb order.
const byte egapalette[colourcount] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

uint32_t egatorgb(byte rgbRGB) {
    return channel(rgbRGB, redbits) | channel(rgbRGB, greenbits) | channel(rgbRGB, bluebits);
}
