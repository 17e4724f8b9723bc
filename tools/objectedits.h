// Edits of whole objects in an object file's bytes, as spritetool's copy,
// swap, flip, rotate, shift and clear make them. Each works within the
// block's own width and height, so a smaller block keeps its size.
#pragma once

#include <string>

#include "platform/graphics.h"
#include "tools/image.h"

enum class flipaxis { horizontal, vertical };

// Block dst becomes a copy of block src, its header and trailing bytes too.
void copyobject(bytes *objects, int src, int dst);

void swapobjects(bytes *objects, int first, int second);

// Mirrors the object left to right (horizontal) or top to bottom (vertical).
void flipobject(bytes *objects, int objnum, flipaxis axis);

// Turns the object 90 degrees clockwise: its top row becomes its right
// column. Only a square block can turn in place: false, with why, for
// another.
bool rotateobject(bytes *objects, int objnum, std::string *why);

// Moves each pixel dx right and dy down, those pushed past an edge coming
// back in at the opposite one.
void shiftobject(bytes *objects, int objnum, int dx, int dy);

// Sets every pixel of the object to colour.
void clearobject(bytes *objects, int objnum, byte colour);
