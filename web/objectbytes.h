// An object file held in memory, as the page uploads and downloads it: the
// editor's checks on it, the bytes the editor would save after loading it,
// and the sprite sheet it makes.
#pragma once

#include <cstddef>

#include "objfile/objectformat.h"

// The sheet: two columns of eight objects, 0 to 7 down the left, as
// spritetool's grid layout.
constexpr int sheetcolumns = 2;
constexpr int sheetrows = objectcount / sheetcolumns;
constexpr int sheetwidth = sheetcolumns * objectside;
constexpr int sheetheight = sheetrows * objectside;

// Whether size bytes of bytes pass the checks the editor loads a file by; if
// not, why ("1340 bytes, expected 2144 (16 blocks of 134)").
bool checkobjectbytes(const byte *bytes, long long size, char *why, size_t whysize);

// The file the editor saves after loading checked bytes (or, when bytes is
// null, after a first run): every block 16 x 16, a smaller block painted at
// its top-left with the rest colour 0, the trailing bytes 00 00.
void savedobjectbytes(const byte *bytes, byte saved[objectfilesize]);

// The colour indices of the sheet of a file the editor saved, row by row.
void sheetpixels(const byte *saved, byte sheet[sheetheight][sheetwidth]);
