// PNG images in memory, through libpng: spritetool writes 16-colour palette
// images and reads any PNG, normalised to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/image.h"

constexpr int pngpalettesize = 16;

// A 4-bit palette PNG of image, whose indices are below pngpalettesize;
// palette holds 0xRRGGBB per index. With transparentzero, a tRNS chunk makes
// index 0 fully transparent.
bool encodepng(const indexedimage &image, const uint32_t palette[pngpalettesize],
               bool transparentzero, bytes *png, std::string *why);

// Sees the image's size before anything is allocated for its pixels, and may
// refuse it with a reason.
using pngsizecheck = std::function<bool(int width, int height, std::string *why)>;

// Decodes png whatever its colour type and bit depth; no gamma correction, so
// stored colour values arrive unchanged. Reading stops at the last row: data
// after it is ignored, never inflated. A palette index past the palette's
// entries is refused, naming its pixel.
bool decodepng(const bytes &png, const pngsizecheck &acceptsize, rgbaimage *image,
               std::string *why);
