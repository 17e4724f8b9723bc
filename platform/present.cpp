// Framebuffer to window pixels: the EGA palette, the fitting scale and the
// nearest-neighbour enlargement the window shows.
#include "platform/present.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// One framebuffer row, each pixel widened to scale window pixels.
void scalerow(const byte *source, int width, const uint32_t colours[colourcount], uint32_t *dest,
              int scale) {
    for (int x = 0; x < width; x++) {
        uint32_t colour = colours[source[x]];
        for (int copy = 0; copy < scale; copy++)
            *dest++ = colour;
    }
}

} // namespace

// Brown (index 6) is 0x14 rather than 0x06: the EGA's one exception to rgb order.
const byte egapalette[colourcount] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

uint32_t egatorgb(byte rgbRGB) {
    return channel(rgbRGB, redbits) | channel(rgbRGB, greenbits) | channel(rgbRGB, bluebits);
}

int fitscale(int width, int height) {
    return std::max(1, std::min(width / screenwidth, height / screenheight));
}

// Each row is widened once; its scale - 1 copies below are plain memory copies.
void scalerect(const byte *framebuffer, screenrect rect, const uint32_t colours[colourcount],
               uint32_t *dest, int pitch, int scale) {
    int width = rect.right - rect.left + 1;
    size_t rowbytes = static_cast<size_t>(width) * scale * sizeof(uint32_t);
    ptrdiff_t rowstep = static_cast<ptrdiff_t>(pitch);
    for (int y = rect.top; y <= rect.bottom; y++) {
        const byte *source = framebuffer + static_cast<ptrdiff_t>(y) * screenwidth + rect.left;
        uint32_t *first = dest + static_cast<ptrdiff_t>(y) * scale * rowstep + rect.left * scale;
        scalerow(source, width, colours, first, scale);
        for (int copy = 1; copy < scale; copy++)
            std::memcpy(first + copy * rowstep, first, rowbytes);
    }
}
