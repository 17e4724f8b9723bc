// Objects laid out for engines: the stored planar block, or chunky pixels.
#include "tools/layouts.h"

#include <cassert>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"

namespace {

// The sizes follow from one 4-bit colour per pixel: two pixels a byte for chunky4, one a byte for
// chunky8. The static_assert holds them to the 128 and 256 bytes the header gives, so objectside
// is 16 and a row always has an even number of pixels.
constexpr size_t chunky4size = objectside * objectside / 2;
constexpr size_t chunky8size = objectside * objectside;
static_assert(chunky4size == 128 && chunky8size == 256, "the README's layouts");

// The colour a mask shows where the object's pixel is colour 0.
constexpr byte maskcolour = 15;

} // namespace

size_t layoutobjectsize(pixellayout layout) {
    switch (layout) {
    case pixellayout::planar:
        return objectblocksize;
    case pixellayout::chunky4:
        return chunky4size;
    case pixellayout::chunky8:
        return chunky8size;
    }
    // Reached only for a value outside the enum; without assertions the size is 0.
    assert(false && "a known layout");
    return 0;
}

// The AND mask of a block as a block of the same size.
static bytes maskblock(const byte *block) {
    // The mask starts all zero, so its unused bytes stay 0 and only its colour-0 pixels are
    // written. The header copies the object's width and height, so the mask covers the same area.
    bytes mask(objectblocksize, 0);
    int width = blockwidth(block), height = blockheight(block);
    setblockheader(mask.data(), width, height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (blockpixel(block, width, x, y) == 0)
                setblockpixel(mask.data(), width, x, y, maskcolour);
        }
    }
    return mask;
}

bytes layoutobject(const byte *block, pixellayout layout, bool mask) {
    if (layout == pixellayout::planar)
        return mask ? maskblock(block) : bytes(block, block + objectblocksize);
    // The chunky layouts go through the painted picture, so each is a full objectside by
    // objectside square whatever the block's size. The padding is colour 0, which a mask turns to
    // 15.
    objectpicture picture = paintobject(block);
    bytes out;
    for (int y = 0; y < objectside; y++) {
        for (int x = 0; x < objectside; x++) {
            // A mask swaps colour 0 for maskcolour and every other colour for 0.
            byte colour = mask ? (picture[y][x] == 0 ? maskcolour : 0) : picture[y][x];
            // For chunky4, an even x pushes a new byte with its colour in the high nibble, and the
            // odd x after it ORs into the low nibble. Colours 3 then 10 give 0x30, then 0x3A.
            if (layout == pixellayout::chunky8)
                out.push_back(colour);
            else if (x % 2 == 0)
                out.push_back(byte(colour << 4)); // the left pixel, high nibble
            else
                out.back() |= colour;
        }
    }
    return out;
}

// Never masks. Each objnum must be a valid object number, since objectblock does not check it. The
// result is objnums.size() times layoutobjectsize(layout) bytes, and a repeated number repeats its
// bytes.
bytes layoutobjects(const bytes &objects, const std::vector<int> &objnums, pixellayout layout) {
    bytes out;
    for (int objnum : objnums) {
        bytes laid = layoutobject(objectblock(objects, objnum), layout, false);
        out.insert(out.end(), laid.begin(), laid.end());
    }
    return out;
}
