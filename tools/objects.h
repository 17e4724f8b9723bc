// The sixteen objects of an object file as the editor paints them, and the
// reasons it would refuse a file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "objfile/objectformat.h"
#include "tools/image.h"

// One object as painted: colour indices, [y][x].
using objectpicture = std::array<std::array<byte, objectside>, objectside>;

const byte *objectblock(const bytes &objects, int objnum);
int blockwidth(const byte *block);
int blockheight(const byte *block);

// A block smaller than 16 x 16 fills the top-left corner; the rest stays colour 0.
objectpicture paintobject(const byte *block);
std::array<objectpicture, objectcount> paintobjects(const bytes &objects);

// Pixel row y as sixteen hex digits, one colour index each.
std::string hexrow(const objectpicture &picture, int y);

// Why the editor would refuse a file of size bytes whose first bytes are
// data: its size, then each bad header word of each block whose header data
// holds, in block order.
std::vector<std::string> objectfileproblems(const bytes &data, long long size);

// " (block 3 is 5 x 3, ...)" for each block smaller than 16 x 16, or "".
std::string smallerblocks(const bytes &objects);
