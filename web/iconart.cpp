// Writes the program's icon as SIZE x SIZE bytes, one per pixel, row by row:
// a colour index, or 255 where the icon is transparent; then the sixteen
// colours as red, green, blue. The site's build runs it under node and turns
// the bytes into its PNG icons (makeicon.js), so the page shows the same art
// as the desktop window. Usage: iconart SIZE OUT
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/icon.h"
#include "platform/palette.h"

namespace {

constexpr int largestsize = 1024;

bool writeart(int size, const char *path) {
    std::vector<byte> bytes(static_cast<size_t>(size) * size);
    iconimage(size, bytes.data());
    for (int colour = 0; colour < colourcount; colour++) {
        uint32_t rgb = egatorgb(egapalette[colour]);
        bytes.push_back(byte(rgb >> 16));
        bytes.push_back(byte(rgb >> 8));
        bytes.push_back(byte(rgb));
    }
    FILE *out = std::fopen(path, "wb");
    if (!out)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

int main(int argc, char **argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < iconart || size > largestsize) {
        std::fprintf(stderr, "usage: iconart SIZE OUT (SIZE %d to %d)\n", iconart, largestsize);
        return 2;
    }
    if (!writeart(size, argv[2])) {
        std::fprintf(stderr, "iconart: %s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
