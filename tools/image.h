// Images in memory as spritetool passes them between its parts: one palette
// index per pixel, or red, green, blue and alpha bytes per pixel.
#pragma once

#include <vector>

using bytes = std::vector<unsigned char>;

// One palette index per pixel, row by row.
struct indexedimage {
    int width = 0;
    int height = 0;
    bytes pixels;
};

constexpr int rgbapixelbytes = 4;

// Red, green, blue and alpha bytes per pixel, row by row.
struct rgbaimage {
    int width = 0;
    int height = 0;
    bytes pixels;
};
