// The pixel layouts spritetool writes objects in, for C headers and raw
// binary files, and the AND masks that draw an object over a background.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/image.h"
#include "tools/objects.h"

// planar: the image block as the object file stores it (134 bytes).
// chunky4: two pixels a byte, the left one in the high nibble (128 bytes).
// chunky8: one pixel a byte (256 bytes).
enum class pixellayout { planar, chunky4, chunky8 };

// The bytes of one object in layout.
size_t layoutobjectsize(pixellayout layout);

// One object's block in layout, or with mask its AND mask: colour 15 where
// the object's pixel is colour 0, colour 0 elsewhere. The chunky layouts
// hold the object as painted: a smaller block fills the top-left corner and
// the rest is colour 0. A planar mask is a block of the object's size, its
// unused bytes 0.
bytes layoutobject(const byte *block, pixellayout layout, bool mask);

// The objects objnums, in that order, each in layout, one after the other.
bytes layoutobjects(const bytes &objects, const std::vector<int> &objnums, pixellayout layout);
