// The image block: a rectangle of colour indices packed in four bit planes,
// as getimage captures it and putimage paints it. Tools use the same layout.
//
//   offset 0   width word  w - 1 (little-endian)
//   offset 2   height word h - 1
//   offset 4   h pixel rows, each four plane rows (plane 3 first) of
//              (w + 7) / 8 bytes, bit 7 the leftmost pixel
//   then       two trailing bytes with no meaning
#pragma once

#include <cstddef>

#include "platform/graphics.h"

constexpr size_t blockheadersize = 4;
constexpr size_t blocktrailersize = 2;
constexpr int blockplanes = 4;
// The widest and tallest block the sixteen-bit header words can describe.
constexpr int blockmaxside = 0x10000;

// Bytes of one plane row of a block width pixels wide.
constexpr size_t planerowbytes(int width) {
    return (static_cast<size_t>(width) + 7) / 8;
}

// Size in bytes of a block of width x height pixels.
constexpr size_t blocksize(int width, int height) {
    return blockheadersize + planerowbytes(width) * blockplanes * static_cast<size_t>(height) +
           blocktrailersize;
}

unsigned blockwidthword(const byte *block);
unsigned blockheightword(const byte *block);
// Width and height from 1 to blockmaxside.
void setblockheader(byte *block, int width, int height);

// Colour of pixel (x, y) of a block. width is the width its header gives, and
// (x, y) lies inside the block; the caller keeps the block's bytes in reach.
byte blockpixel(const byte *block, int width, int x, int y);
// Sets the four plane bits of pixel (x, y) to colour, 0 to 15; the same
// contract as blockpixel.
void setblockpixel(byte *block, int width, int x, int y, byte colour);
