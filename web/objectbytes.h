// An object file held in memory, as the page uploads and downloads it: the
// editor's checks on it, and the file the editor saves after loading it.
#pragma once

#include <cstddef>

#include "objfile/objectformat.h"
#include "tools/image.h"

// Whether size bytes of data pass the checks the editor loads a file by; if
// not, why ("1340 bytes, expected 2144 (16 blocks of 134)").
bool checkobjectbytes(const byte *data, long long size, char *why, size_t whysize);

// The file the editor saves after loading checked objects, or after a first
// run when objects is null: every block 16 x 16, a smaller one painted at its
// top-left with the rest colour 0, the trailing bytes 00 00.
bytes savedobjects(const bytes *objects);
