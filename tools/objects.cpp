// Objects painted as the editor paints them, and the file checks it loads by.
#include "tools/objects.h"

#include <algorithm>

#include "platform/imageblock.h"

const byte *objectblock(const bytes &objects, int objnum) {
    return objects.data() + objnum * objectblocksize;
}

int blockwidth(const byte *block) {
    return int(blockwidthword(block)) + 1;
}

int blockheight(const byte *block) {
    return int(blockheightword(block)) + 1;
}

objectpicture paintobject(const byte *block) {
    objectpicture picture{};
    int width = blockwidth(block);
    for (int y = 0; y < blockheight(block); y++) {
        for (int x = 0; x < width; x++)
            picture[y][x] = blockpixel(block, width, x, y);
    }
    return picture;
}

std::array<objectpicture, objectcount> paintobjects(const bytes &objects) {
    std::array<objectpicture, objectcount> pictures;
    for (int objnum = 0; objnum < objectcount; objnum++)
        pictures[objnum] = paintobject(objectblock(objects, objnum));
    return pictures;
}

std::string hexrow(const objectpicture &picture, int y) {
    std::string row;
    for (int x = 0; x < objectside; x++)
        row += "0123456789abcdef"[picture[y][x]];
    return row;
}

std::vector<std::string> objectfileproblems(const bytes &data, long long size) {
    std::vector<std::string> problems;
    char why[128];
    if (!checkobjectfilesize(size, why, sizeof why))
        problems.push_back(why);
    int wholeblocks = int(data.size() / objectblocksize);
    for (int objnum = 0; objnum < std::min(wholeblocks, objectcount); objnum++) {
        if (!checkobjectheader(objectblock(data, objnum), objnum, why, sizeof why))
            problems.push_back(why);
    }
    return problems;
}

std::string smallerblocks(const bytes &objects) {
    std::string notes;
    for (int objnum = 0; objnum < objectcount; objnum++) {
        const byte *block = objectblock(objects, objnum);
        if (blockwidth(block) == objectside && blockheight(block) == objectside)
            continue;
        notes += notes.empty() ? " (" : ", ";
        notes += "block " + std::to_string(objnum) + " is " + std::to_string(blockwidth(block)) +
                 " x " + std::to_string(blockheight(block));
    }
    return notes.empty() ? notes : notes + ")";
}
