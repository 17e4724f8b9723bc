// GIF images in memory, through giflib: one or more frames of palette
// indices, looping forever when there is more than one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/image.h"

constexpr int gifpalettesize = 16;
constexpr int notransparency = -1;

struct gifmovie {
    std::vector<indexedimage> frames; // all of one size, indices below gifpalettesize
    int delay = 0;                    // between frames, in hundredths of a second
    int transparent = notransparency; // the index shown as transparent, if any
};

// A GIF89a of the frames; palette holds 0xRRGGBB per index.
bool encodegif(const gifmovie &movie, const uint32_t palette[gifpalettesize], bytes *gif,
               std::string *why);
