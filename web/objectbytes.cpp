// Object files in memory: the editor's checks, and the pictures of the
// blocks read back with the image block layout.
#include "web/objectbytes.h"

#include <cstring>

#include "platform/imageblock.h"

bool checkobjectbytes(const byte *bytes, long long size, char *why, size_t whysize) {
    if (!checkobjectfilesize(size, why, whysize))
        return false;
    for (int objnum = 0; objnum < objectcount; objnum++)
        if (!checkobjectheader(bytes + objnum * objectblocksize, objnum, why, whysize))
            return false;
    return true;
}

// Repaints one checked block as a whole 16 x 16 one; its header words say
// how much of the object it covers.
static void savedblock(const byte *block, byte *saved) {
    int width = int(blockwidthword(block)) + 1;
    int height = int(blockheightword(block)) + 1;
    std::memset(saved, 0, objectblocksize);
    setblockheader(saved, objectside, objectside);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            setblockpixel(saved, objectside, x, y, blockpixel(block, width, x, y));
}

void savedobjectbytes(const byte *bytes, byte saved[objectfilesize]) {
    for (int objnum = 0; objnum < objectcount; objnum++) {
        byte *block = saved + objnum * objectblocksize;
        if (bytes != nullptr) {
            savedblock(bytes + objnum * objectblocksize, block);
            continue;
        }
        std::memset(block, 0, objectblocksize);
        setblockheader(block, objectside, objectside);
    }
}

void sheetpixels(const byte *saved, byte sheet[sheetheight][sheetwidth]) {
    for (int objnum = 0; objnum < objectcount; objnum++) {
        const byte *block = saved + objnum * objectblocksize;
        int left = objnum / sheetrows * objectside, top = objnum % sheetrows * objectside;
        for (int y = 0; y < objectside; y++)
            for (int x = 0; x < objectside; x++)
                sheet[top + y][left + x] = blockpixel(block, objectside, x, y);
    }
}
