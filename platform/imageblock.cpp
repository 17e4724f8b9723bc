// The planar image block: header words, then per pixel row one plane row for
// each of the four colour bits, most significant plane first.
#include "platform/imageblock.h"

#include <cassert>

static unsigned readword(const byte *at) {
    return at[0] | (at[1] << 8);
}

static void writeword(byte *at, unsigned value) {
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
}

unsigned blockwidthword(const byte *block) {
    return readword(block);
}
unsigned blockheightword(const byte *block) {
    return readword(block + 2);
}

void setblockheader(byte *block, int width, int height) {
    // The words hold width - 1 and height - 1 in sixteen bits.
    assert(width >= 1 && width <= blockmaxside && height >= 1 && height <= blockmaxside);
    writeword(block, width - 1);
    writeword(block + 2, height - 1);
}

// Whether width is the block's own and (x, y) one of its pixels. The header
// is the only record of the block's size, so it must be written first.
[[maybe_unused]] static bool insideblock(const byte *block, int width, int x, int y) {
    return unsigned(width) == blockwidthword(block) + 1 && x >= 0 && x < width && y >= 0 &&
           unsigned(y) <= blockheightword(block);
}

// Offset of the byte holding pixel x in plane `plane` of pixel row y.
static size_t planebyte(int width, int x, int y, int plane) {
    size_t rowbytes = planerowbytes(width);
    return blockheadersize + (static_cast<size_t>(y) * blockplanes + (3 - plane)) * rowbytes +
           x / 8;
}

byte blockpixel(const byte *block, int width, int x, int y) {
    assert(insideblock(block, width, x, y));
    byte mask = 0x80 >> (x % 8);
    byte colour = 0;
    for (int plane = 0; plane < blockplanes; plane++) {
        if (block[planebyte(width, x, y, plane)] & mask)
            colour |= 1 << plane;
    }
    return colour;
}

void setblockpixel(byte *block, int width, int x, int y, byte colour) {
    assert(insideblock(block, width, x, y));
    assert(colour < colourcount);
    byte mask = 0x80 >> (x % 8);
    for (int plane = 0; plane < blockplanes; plane++) {
        byte &at = block[planebyte(width, x, y, plane)];
        at = (colour >> plane) & 1 ? at | mask : at & ~mask;
    }
}
