// Palette files, each written line by line or byte by byte as its format
// describes; nothing here knows the colours' values.
#include "tools/palettefiles.h"

#include <cstdio>

namespace {

// An Adobe colour table always holds 256 entries; those past ours are black.
constexpr int actentries = 256;
// Each Adobe entry is a red, green, blue byte triple, so the table is actentries * rgbbytes = 768
// bytes with no header or count.
constexpr int rgbbytes = 3;

// Pairs one file extension with the format it calls for; paletteformatfor scans the list in order.
struct extensionformat {
    const char *extension;
    paletteformat format;
};

// Matching is exact and case-sensitive, so ".GPL" or "gpl" without the dot finds no entry.
constexpr extensionformat extensions[] = {{".gpl", paletteformat::gpl},
                                          {".pal", paletteformat::pal},
                                          {".hex", paletteformat::hex},
                                          {".act", paletteformat::act}};

// Colours are packed 0xRRGGBB: for 0x123456, red gives 0x12 (18), green 0x34 (52) and blue 0x56
// (86).
int red(uint32_t rgb) {
    return int(rgb >> 16 & 0xFF);
}
int green(uint32_t rgb) {
    return int(rgb >> 8 & 0xFF);
}
int blue(uint32_t rgb) {
    return int(rgb & 0xFF);
}

std::string gimppalette(const colourtable &colours) {
    std::string text = "GIMP Palette\nName: spritedit EGA\nColumns: 16\n#\n";
    char line[64];
    for (int colour = 0; colour < colourcount; colour++) {
        uint32_t rgb = colours[colour];
        // Each channel is right-aligned in three places and a tab separates the numbers from the
        // label, as in "  0 170   0\tcolour 2".
        std::snprintf(line, sizeof line, "%3d %3d %3d\tcolour %d\n", red(rgb), green(rgb),
                      blue(rgb), colour);
        text += line;
    }
    return text;
}

// Paint Shop Pro wrote these with DOS line ends, and some readers want them.
std::string jascpalette(const colourtable &colours) {
    // The third header line is the entry count, followed by one decimal "r g b" line per colour,
    // each ended by CR LF.
    std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(colourcount) + "\r\n";
    for (uint32_t rgb : colours)
        text += std::to_string(red(rgb)) + " " + std::to_string(green(rgb)) + " " +
                std::to_string(blue(rgb)) + "\r\n";
    return text;
}

std::string hexpalette(const colourtable &colours) {
    std::string text;
    char line[16];
    for (uint32_t rgb : colours) {
        // %06x zero-pads to six lower-case digits, so 0x0000aa is written "0000aa".
        std::snprintf(line, sizeof line, "%06x\n", unsigned(rgb));
        text += line;
    }
    return text;
}

bytes adobetable(const colourtable &colours) {
    // Zero-filled first, so only the first colourcount triples are written below.
    bytes table(size_t(actentries) * rgbbytes, 0);
    for (int colour = 0; colour < colourcount; colour++) {
        table[colour * rgbbytes] = byte(red(colours[colour]));
        table[colour * rgbbytes + 1] = byte(green(colours[colour]));
        table[colour * rgbbytes + 2] = byte(blue(colours[colour]));
    }
    return table;
}

bytes textbytes(const std::string &text) {
    return bytes(text.begin(), text.end());
}

} // namespace

// On false, *format is left as it was.
bool paletteformatfor(const std::string &extension, paletteformat *format) {
    for (const extensionformat &each : extensions) {
        if (extension == each.extension) {
            *format = each.format;
            return true;
        }
    }
    return false;
}

bytes palettefile(const colourtable &colours, paletteformat format) {
    switch (format) {
    case paletteformat::gpl:
        return textbytes(gimppalette(colours));
    case paletteformat::pal:
        return textbytes(jascpalette(colours));
    case paletteformat::hex:
        return textbytes(hexpalette(colours));
    case paletteformat::act:
        return adobetable(colours);
    }
    // Reached only for a value outside the four enumerators; it gives an empty file.
    return {};
}
