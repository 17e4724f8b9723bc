// Writes objects as a C89 (and C++) header, one object per array row.
#include "tools/cheader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "tools/files.h"
#include "tools/objects.h"

namespace {

// Used when choices.name is empty; the header's own comments name the array by this name as well.
constexpr const char *defaultarrayname = "objects";

// checkarrayname refuses any name in this list: the C89 keywords together with words reserved by
// later C and by C++.
constexpr const char *reservedwords[] = {
    "auto",     "break",     "case",     "char",    "const",    "continue", "default",  "do",
    "double",   "else",      "enum",     "extern",  "float",    "for",      "goto",     "if",
    "int",      "long",      "register", "return",  "short",    "signed",   "sizeof",   "static",
    "struct",   "switch",    "typedef",  "union",   "unsigned", "void",     "volatile", "while",
    "inline",   "restrict",  "bool",     "class",   "delete",   "new",      "this",     "template",
    "typename", "namespace", "operator", "private", "public",   "virtual",  "friend",   "throw",
    "try",      "catch",     "true",     "false",   "using",    "asm",      "mutable",  "explicit"};

// SPRITETOOL_ and the name in capitals, each run of other characters one
// underscore: two in a row would make a name reserved to the implementation.
std::string guardfrom(const std::string &name) {
    // The prefix already ends in '_', so a name that starts with other characters gains no second
    // underscore: ".x" gives SPRITETOOL_X, and "my-tiles.h" gives SPRITETOOL_MY_TILES_H.
    std::string guard = "SPRITETOOL_";
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            guard += char(std::toupper(static_cast<unsigned char>(c)));
        else if (guard.back() != '_')
            guard += '_';
    }
    return guard;
}

// A --name of tiles gives SPRITETOOL_TILES_H. Without one, the guard comes from the output path's
// last component, with "objects.h" standing in for standard output.
std::string guardname(const cheaderchoices &choices) {
    if (!choices.name.empty())
        return guardfrom(choices.name + ".h");
    const std::string &path = choices.outpath;
    std::string name = path == standardoutputname ? "objects.h" : path;
    // When there is no slash, find_last_of returns npos, npos + 1 wraps to 0, and substr keeps the
    // whole name.
    return guardfrom(name.substr(name.find_last_of('/') + 1));
}

// Every byte ends in a comma and all but the first are preceded by a space: {0x01, 0xAB} gives
// "0x01, 0xAB,". Eight characters leave room for " 0xAB," and its terminating NUL.
std::string hexbytes(const byte *data, size_t count) {
    std::string text;
    char one[8];
    for (size_t i = 0; i < count; i++) {
        std::snprintf(one, sizeof one, "%s0x%02X,", i == 0 ? "" : " ", data[i]);
        text += one;
    }
    return text;
}

// One array row: a planar block's header on the first line, then a pixel
// row a line.
std::string crow(const bytes &data, pixellayout layout) {
    size_t first = layout == pixellayout::planar ? blockheadersize : 0;
    // Bytes for one pixel row: half a byte a pixel for chunky4, one a pixel for chunky8, and every
    // plane's row bytes together for planar.
    size_t perline = layout == pixellayout::chunky4   ? objectside / 2
                     : layout == pixellayout::chunky8 ? objectside
                                                      : planerowbytes(objectside) * blockplanes;
    std::string text = "    {";
    size_t at = 0;
    // Five spaces line the next bytes up under the first byte after "    {".
    if (first > 0) {
        text += hexbytes(data.data(), first) + "\n     ";
        at = first;
    }
    // min keeps a short last line inside the data. Indentation is added only when another line
    // follows, so the text always ends ",\n".
    for (; at < data.size(); at += perline) {
        text += hexbytes(data.data() + at, std::min(perline, data.size() - at)) + "\n";
        if (at + perline < data.size())
            text += "     ";
    }
    // The brace goes before the final comma, giving "0xAB},\n"; carray drops that comma from the
    // last row.
    text.insert(text.size() - 2, "}");
    return text;
}

// The pixel picture in a C comment, one hexrow line per y, followed by the object's bytes in the
// chosen layout.
std::string cobject(const byte *block, int objnum, pixellayout layout) {
    objectpicture picture = paintobject(block);
    std::string text = "    /* object " + std::to_string(objnum) + "\n";
    for (int y = 0; y < objectside; y++)
        text += "       " + hexrow(picture, y) + "\n";
    return text + "     */\n" + crow(layoutobject(block, layout, false), layout);
}

// The same row shape, built from layoutobject with its mask flag set.
std::string cmask(const byte *block, int objnum, pixellayout layout) {
    return "    /* mask of object " + std::to_string(objnum) + " */\n" +
           crow(layoutobject(block, layout, true), layout);
}

// Only the planar layout is a stored image block, so only it gets the putimage hint.
std::string layoutnote(pixellayout layout, const std::string &array) {
    switch (layout) {
    case pixellayout::planar:
        return "   Each is an image block exactly as OBJECTS.DAT stores it: paint entry n\n"
               "   with putimage(left, top, " +
               array + "[n], COPY_PUT).\n";
    case pixellayout::chunky4:
        return "   Each is 16 rows of 8 bytes, two pixels a byte, the left one in the high\n"
               "   nibble.\n";
    case pixellayout::chunky8:
        return "   Each is 16 rows of 16 bytes, one colour index a byte.\n";
    }
    return "";
}

std::string masknote(pixellayout layout, const std::string &array) {
    std::string text = "   " + array +
                       "_mask[n] is entry n's AND mask, in the same layout: colour\n"
                       "   15 where the object's pixel is colour 0, colour 0 elsewhere. ";
    if (layout == pixellayout::planar)
        return text +
               "To draw entry n\n   over any background with colour 0 transparent:\n"
               "     putimage(x, y, " +
               array + "_mask[n], AND_PUT);\n     putimage(x, y, " + array + "[n], OR_PUT);\n";
    return text + "To draw entry n\n   over any background with colour 0 transparent, AND "
                  "each background pixel\n   with the mask's, then OR it with the object's.\n";
}

// Joins with ", " and puts " and " before the last: {3} gives "3", and {3, 5, 7} gives "3, 5 and
// 7".
std::string objectlist(const std::vector<int> &objnums) {
    std::string text;
    for (size_t i = 0; i < objnums.size(); i++)
        text += (i == 0                    ? ""
                 : i + 1 == objnums.size() ? " and "
                                           : ", ") +
                std::to_string(objnums[i]);
    return text;
}

// body is rows that each end "},\n", so the comma two characters from the end belongs to the last
// row.
std::string carray(const std::string &array, size_t rowsize, size_t rows, const std::string &body) {
    std::string text = "static const unsigned char " + array + "[" + std::to_string(rows) + "][" +
                       std::to_string(rowsize) + "] = {\n" + body;
    text.erase(text.size() - 2, 1); // no comma after the last row
    return text + "};\n";
}

} // namespace

// why is set before each check, so a false return leaves the reason for the first check that
// failed. After true it still holds the keyword message and means nothing.
bool checkarrayname(const std::string &name, std::string *why) {
    bool identifier = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                      std::all_of(name.begin(), name.end(), [](char c) {
                          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                      });
    *why = "--name takes a C identifier, not '" + name + "'";
    if (!identifier)
        return false;
    *why = "--name '" + name + "' is reserved to the compiler";
    // A leading underscore or a double underscore is reserved: "_tiles" and "my__tiles" are
    // refused.
    if (name[0] == '_' || name.find("__") != std::string::npos)
        return false;
    *why = "--name '" + name + "' is a keyword of C or C++";
    return std::find(std::begin(reservedwords), std::end(reservedwords), name) ==
           std::end(reservedwords);
}

std::string cheader(const bytes &objects, const cheaderchoices &choices) {
    std::string array = choices.name.empty() ? defaultarrayname : choices.name;
    std::string guard = guardname(choices);
    const std::vector<int> &objnums = choices.objnums;
    // The size check comes first, so front() is read only when the list has objectcount entries.
    // Any other list is spelled out: {5, 2} gives "Objects 5 and 2 of OBJECTS.DAT".
    bool all = objnums.size() == size_t(objectcount) &&
               std::is_sorted(objnums.begin(), objnums.end()) && objnums.front() == 0;
    std::string text = all ? "/* Sixteen 16 x 16 sprites, object n of OBJECTS.DAT in entry n.\n"
                           : "/* Objects " + objectlist(objnums) +
                                 " of OBJECTS.DAT, in that order: 16 x 16 sprites.\n";
    text += layoutnote(choices.layout, array);
    if (choices.mask)
        text += masknote(choices.layout, array);
    text += "   Written by spritetool. */\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    std::string body, masks;
    // Both arrays follow objnums' order; the masks are built every time but written only when mask
    // is chosen.
    for (int objnum : objnums) {
        body += cobject(objectblock(objects, objnum), objnum, choices.layout);
        masks += cmask(objectblock(objects, objnum), objnum, choices.layout);
    }
    // Both arrays have one row an object, each row the layout's size.
    size_t rowsize = layoutobjectsize(choices.layout);
    text += carray(array, rowsize, objnums.size(), body);
    if (choices.mask)
        text += "\n" + carray(array + "_mask", rowsize, objnums.size(), masks);
    return text + "\n#endif\n";
}
