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

// Each header word of block objnum that the format refuses. The format's
// check names only the first bad word, so each word is checked alone in a
// copy of the header whose other word is 0.
void headerproblems(const byte *block, int objnum, std::vector<std::string> *problems) {
    constexpr size_t wordoffsets[] = {0, 2}; // width, then height
    for (size_t offset : wordoffsets) {
        byte header[blockheadersize] = {};
        std::copy(block + offset, block + offset + 2, header + offset);
        char why[128];
        if (!checkobjectheader(header, objnum, why, sizeof why))
            problems->push_back(why);
    }
}

std::vector<std::string> objectfileproblems(const bytes &data, long long size) {
    std::vector<std::string> problems;
    char why[128];
    if (!checkobjectfilesize(size, why, sizeof why))
        problems.push_back(why);
    for (int objnum = 0; objnum < objectcount; objnum++) {
        if (objnum * objectblocksize + blockheadersize <= data.size())
            headerproblems(objectblock(data, objnum), objnum, &problems);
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
