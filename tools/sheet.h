// Sprite sheets: where each object lies on one, drawing objects onto it and
// cutting them back out, and matching an image's colours to the sixteen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "tools/image.h"

// grid: the editor's two columns of eight, objects 0 to 7 down the left.
// strip: objects 0 to 15 left to right.
enum class sheetlayout { grid, strip };

struct sheetsize {
    int width, height;
};

struct sheetpoint {
    int x, y;
};

// The size of an unscaled sheet.
sheetsize layoutsize(sheetlayout layout);

// Top-left pixel of object objnum on an unscaled sheet.
sheetpoint cellorigin(sheetlayout layout, int objnum);

// 0xRRGGBB of each of the sixteen colours as the editor shows them.
using colourtable = std::array<uint32_t, colourcount>;
colourtable editorcolours();

constexpr int nocolour = -1;

// The index of a colour that is exactly rgb, or nocolour.
int exactcolour(uint32_t rgb, const colourtable &colours);

// The index of the colour at the smallest squared RGB distance from rgb;
// ties go to the lower index.
int nearestcolour(uint32_t rgb, const colourtable &colours);

// The sixteen objects painted on an unscaled sheet.
indexedimage drawsheet(const bytes &objects, sheetlayout layout);

// The objects objnums painted side by side, in that order.
indexedimage drawstrip(const bytes &objects, const std::vector<int> &objnums);

// Object objnum painted repeats x repeats times, edge to edge.
indexedimage drawtiled(const bytes &objects, int objnum, int repeats);

// Each pixel as a scale x scale square.
indexedimage enlarge(const indexedimage &image, int scale);

// An object file of sixteen 16 x 16 blocks cut from an unscaled sheet,
// trailing bytes zero.
bytes cutobjects(const indexedimage &sheet, sheetlayout layout);

// The largest enlargement an import accepts; it keeps the decoded image under
// 64 MB of RGBA.
constexpr int maximportscale = 64;

// Whether an image of width x height is the layout's sheet enlarged by one
// whole number both ways (scale); if not, why, and the other layout when it
// would fit.
bool acceptsheetsize(sheetlayout layout, int width, int height, int *scale, std::string *why);

// How import reads each cell of an enlarged sheet: every pixel, which must
// all be one colour, or only the centre pixel (a smoothing resize's edges
// are then passed over without a word).
enum class cellsampling { all, centre };

// The unscaled sheet, in layout, of an image enlarged scale times. A fully
// transparent pixel is colour 0. A colour that is none of the sixteen is
// refused, or with nearest taken as the nearest and counted in changed. With
// cellsampling::all a cell holding two colours is refused, naming the object,
// its pixel and both colours.
bool samplesheet(const rgbaimage &image, sheetlayout layout, int scale, cellsampling sampling,
                 bool nearest, indexedimage *sheet, int *changed, std::string *why);
