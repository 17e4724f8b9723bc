// Checks that keep a file outside the object format from being painted.
#include "objectformat.h"

#include <cstdio>

#include "platform/imageblock.h"

static_assert(objectblocksize == 134, "a 16 x 16 block is 134 bytes");
static_assert(objectfilesize == 2144, "the file is sixteen blocks");

bool checkobjectfilesize(long long size, char *why, size_t whysize) {
    if (size == objectfilesize)
        return true;
    snprintf(why, whysize, "%lld bytes, expected %lld (%d blocks of %zu)", size, objectfilesize,
             objectcount, objectblocksize);
    return false;
}

bool checkobjectheader(const byte *block, int objnum, char *why, size_t whysize) {
    unsigned width = blockwidthword(block);
    unsigned height = blockheightword(block);
    const char *which = width > objectmaxword ? "width" : "height";
    unsigned word = width > objectmaxword ? width : height;
    if (word <= objectmaxword)
        return true;
    snprintf(why, whysize, "block %d has %s word %u, at most %u", objnum, which, word,
             objectmaxword);
    return false;
}
