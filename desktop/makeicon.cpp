// Writes the icon as a PNG of the size asked for, from the pixel art the
// window shows: a palette image of the sixteen colours plus transparency.
// Usage: makeicon SIZE OUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/icon.h"
#include "platform/palette.h"

namespace {

constexpr int smallestsize = iconart;
constexpr int largestsize = 1024;
// The palette entry after the sixteen colours is the transparent one.
constexpr int transparententry = colourcount;
constexpr int paletteentries = colourcount + 1;
constexpr int rgbabytes = 4;

void fillpalette(png_byte palette[paletteentries * rgbabytes]) {
    for (int i = 0; i < colourcount; i++) {
        uint32_t rgb = egatorgb(egapalette[i]);
        png_byte *entry = palette + i * rgbabytes;
        entry[0] = (rgb >> 16) & 0xFF;
        entry[1] = (rgb >> 8) & 0xFF;
        entry[2] = rgb & 0xFF;
        entry[3] = 0xFF;
    }
    std::memset(palette + transparententry * rgbabytes, 0, rgbabytes);
}

bool writeicon(int size, const char *path) {
    std::vector<png_byte> pixels(static_cast<size_t>(size) * size);
    iconimage(size, pixels.data());
    for (png_byte &pixel : pixels)
        if (pixel == icontransparent)
            pixel = transparententry;
    png_byte palette[paletteentries * rgbabytes];
    fillpalette(palette);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = paletteentries;
    if (!png_image_write_to_file(&image, path, 0, pixels.data(), size, palette)) {
        std::fprintf(stderr, "makeicon: %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < smallestsize || size > largestsize) {
        std::fprintf(stderr, "usage: makeicon SIZE OUT.png (SIZE %d to %d)\n", smallestsize,
                     largestsize);
        return 2;
    }
    return writeicon(size, argv[2]) ? 0 : 1;
}
