// An object file held in memory, as the page downloads it: the file the
// editor saves after loading it. (An upload is checked by objfile's
// checkobjectdata, as the editor checks what it loads.)
#pragma once

#include <cstddef>

#include "objfile/objectformat.h"
#include "tools/image.h"

// The file the editor saves after loading checked objects, or after a first
// run when objects is null: every block 16 x 16, a smaller one painted at its
// top-left with the rest colour 0, the trailing bytes 00 00.
bytes savedobjects(const bytes *objects);
