// The objects as a C header: each block exactly as the object file stores
// it, ready for putimage, with a picture of each object in a comment.
#pragma once

#include <string>

#include "tools/image.h"

// The header's text; its include guard comes from outpath's file name
// (SPRITETOOL_OBJECTS_H for standard output).
std::string cheader(const bytes &objects, const std::string &outpath);
