// The objects as a C header: each object in one of the pixel layouts, by
// default the block exactly as the object file stores it, ready for
// putimage, with a picture of each object in a comment; optionally each
// object's AND mask beside it.
#pragma once

#include <string>
#include <vector>

#include "tools/image.h"
#include "tools/layouts.h"

struct cheaderchoices {
    // The array's name and the include guard's stem; "" names the array
    // objects and takes the guard from outpath's file name (SPRITETOOL_OBJECTS_H
    // for standard output).
    std::string name;
    std::string outpath;
    pixellayout layout = pixellayout::planar;
    bool mask = false;        // NAME_mask beside NAME
    std::vector<int> objnums; // the objects, in the order the array holds them
};

// Whether name can name the arrays: a C identifier that is no keyword of C
// or C++ and none of the names reserved to the implementation; if not, why.
bool checkarrayname(const std::string &name, std::string *why);

// The header's text.
std::string cheader(const bytes &objects, const cheaderchoices &choices);
