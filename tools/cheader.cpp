// Writes the object file as a C89 (and C++) header, one block per array row.
#include "tools/cheader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "tools/files.h"
#include "tools/objects.h"

namespace {

// SPRITETOOL_ and the file name in capitals, each run of other characters one
// underscore: two in a row would make a name reserved to the implementation.
std::string guardname(const std::string &path) {
    std::string name = path == standardoutputname ? "objects.h" : path;
    std::string guard = "SPRITETOOL_";
    for (char c : name.substr(name.find_last_of('/') + 1)) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            guard += char(std::toupper(static_cast<unsigned char>(c)));
        else if (guard.back() != '_')
            guard += '_';
    }
    return guard;
}

std::string hexbytes(const byte *data, size_t count) {
    std::string text;
    char one[8];
    for (size_t i = 0; i < count; i++) {
        std::snprintf(one, sizeof one, "%s0x%02X,", i == 0 ? "" : " ", data[i]);
        text += one;
    }
    return text;
}

// The block's bytes, header first, then eight to a line: one pixel row of a 16 x 16 block.
std::string cblock(const byte *block) {
    constexpr size_t perline = 8;
    std::string text = "    {" + hexbytes(block, blockheadersize) + "\n";
    for (size_t at = blockheadersize; at < objectblocksize; at += perline) {
        size_t count = std::min(perline, objectblocksize - at);
        text += "     " + hexbytes(block + at, count) + "\n";
    }
    text.insert(text.size() - 2, "}");
    return text;
}

std::string cobject(const byte *block, int objnum) {
    objectpicture picture = paintobject(block);
    std::string text = "    /* object " + std::to_string(objnum) + "\n";
    for (int y = 0; y < objectside; y++)
        text += "       " + hexrow(picture, y) + "\n";
    return text + "     */\n" + cblock(block);
}

} // namespace

std::string cheader(const bytes &objects, const std::string &outpath) {
    std::string guard = guardname(outpath);
    std::string text =
        "/* Sixteen 16 x 16 sprites, each an image block exactly as OBJECTS.DAT\n"
        "   stores it. Paint object n with putimage(left, top, objects[n], COPY_PUT).\n"
        "   Written by spritetool. */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    text += "static const unsigned char objects[" + std::to_string(objectcount) + "][" +
            std::to_string(objectblocksize) + "] = {\n";
    for (int objnum = 0; objnum < objectcount; objnum++)
        text += cobject(objectblock(objects, objnum), objnum);
    text.erase(text.size() - 2, 1); // no comma after the last block
    return text + "};\n\n#endif\n";
}
