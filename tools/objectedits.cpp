// Object edits: each paints the block afresh from its old picture through
// the block codec, leaving the header and trailing bytes alone.
#include "tools/objectedits.h"

#include <algorithm>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "tools/objects.h"

namespace {

struct pixelat {
    int x, y;
};

byte *blockat(bytes *objects, int objnum) {
    return objects->data() + objnum * objectblocksize;
}

// Repaints block objnum: pixel (x, y) takes the old colour at
// source(x, y, width, height).
template <typename Source> void repaint(bytes *objects, int objnum, Source source) {
    byte *block = blockat(objects, objnum);
    objectpicture old = paintobject(block);
    int width = blockwidth(block), height = blockheight(block);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            pixelat from = source(x, y, width, height);
            setblockpixel(block, width, x, y, old[from.y][from.x]);
        }
    }
}

// The remainder of value by divisor, from 0 to divisor - 1 whatever value's sign.
int wrap(int value, int divisor) {
    return (value % divisor + divisor) % divisor;
}

} // namespace

void copyobject(bytes *objects, int src, int dst) {
    std::copy(blockat(objects, src), blockat(objects, src) + objectblocksize,
              blockat(objects, dst));
}

void swapobjects(bytes *objects, int first, int second) {
    std::swap_ranges(blockat(objects, first), blockat(objects, first) + objectblocksize,
                     blockat(objects, second));
}

void flipobject(bytes *objects, int objnum, flipaxis axis) {
    repaint(objects, objnum, [axis](int x, int y, int width, int height) {
        return axis == flipaxis::horizontal ? pixelat{width - 1 - x, y}
                                            : pixelat{x, height - 1 - y};
    });
}

bool rotateobject(bytes *objects, int objnum, std::string *why) {
    const byte *block = blockat(objects, objnum);
    if (blockwidth(block) != blockheight(block)) {
        *why = "object " + std::to_string(objnum) + " is " + std::to_string(blockwidth(block)) +
               " x " + std::to_string(blockheight(block)) + "; rotate needs a square block";
        return false;
    }
    // Clockwise: the new pixel (x, y) was at (y, side - 1 - x).
    repaint(objects, objnum, [](int x, int y, int width, int) {
        return pixelat{y, width - 1 - x};
    });
    return true;
}

void shiftobject(bytes *objects, int objnum, int dx, int dy) {
    repaint(objects, objnum, [dx, dy](int x, int y, int width, int height) {
        return pixelat{wrap(x - dx, width), wrap(y - dy, height)};
    });
}

void clearobject(bytes *objects, int objnum, byte colour) {
    byte *block = blockat(objects, objnum);
    int width = blockwidth(block), height = blockheight(block);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            setblockpixel(block, width, x, y, colour);
    }
}
