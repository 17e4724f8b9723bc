// Sprite sheets as PNG files, in memory: the whole of export's and import's
// work between an object file's bytes and a PNG's.
#pragma once

#include <string>

#include "tools/image.h"
#include "tools/sheet.h"

// A 4-bit palette PNG of an unscaled sheet in the editor's colours, each
// pixel a scale x scale square; with transparentzero colour 0 is transparent.
bool exportpng(const indexedimage &sheet, int scale, bool transparentzero, bytes *png,
               std::string *why);

// The object file held by a PNG sheet of any colour type: sixteen 16 x 16
// blocks, each cell read as sampling says. With nearest, changed counts the
// pixels taken as their nearest colour.
bool importpng(const bytes &png, sheetlayout layout, cellsampling sampling, bool nearest,
               bytes *objects, int *changed, std::string *why);
