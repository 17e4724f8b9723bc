// The planar image block: header words, then per pixel row one plane row for
// each of the four colour bits, most significant plane first.
#include "platform/imageblock.h"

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
    writeword(block, width - 1);
    writeword(block + 2, height - 1);
}

// Offset of the byte holding pixel x in plane `plane` of pixel row y.
static size_t planebyte(int width, int x, int y, int plane) {
    size_t rowbytes = planerowbytes(width);
    return blockheadersize + (static_cast<size_t>(y) * blockplanes + (3 - plane)) * rowbytes +
           x / 8;
}

byte blockpixel(const byte *block, int width, int x, int y) {
    byte mask = 0x80 >> (x % 8);
    byte colour = 0;
    for (int plane = 0; plane < blockplanes; plane++) {
        if (block[planebyte(width, x, y, plane)] & mask)
            colour |= 1 << plane;
    }
    return colour;
}

void setblockpixel(byte *block, int width, int x, int y, byte colour) {
    byte mask = 0x80 >> (x % 8);
    for (int plane = 0; plane < blockplanes; plane++) {
        byte &at = block[planebyte(width, x, y, plane)];
        at = (colour >> plane) & 1 ? at | mask : at & ~mask;
    }
}
