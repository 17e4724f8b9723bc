// Sheet geometry and colour matching: the parts of export and import that
// know nothing of files or PNG.
#include "tools/sheet.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "platform/palette.h"
#include "tools/objects.h"

namespace {

// Grid sheets are two columns of objects; cellorigin fills the first column top to bottom before
// the second.
constexpr int gridcolumns = 2;
constexpr int gridrows = objectcount / gridcolumns;

// The squared difference of the 8-bit channel that shift selects: 16 for red, 8 for green, 0 for
// blue.
int channeldistance(uint32_t a, uint32_t b, int shift) {
    int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    return difference * difference;
}

// Eight bytes hold "#rrggbb" and its terminator.
std::string colourname(uint32_t rgb) {
    char name[8];
    std::snprintf(name, sizeof name, "#%06x", unsigned(rgb));
    return name;
}

// One matching is shared by every pixel of a samplesheet call; changed counts the pixels that
// --nearest replaced.
struct matching {
    colourtable colours;
    bool nearest;
    int changed;
};

// The colour of image pixel (x, y).
bool matchpixel(const rgbaimage &image, int x, int y, matching *match, byte *colour,
                std::string *why) {
    // Pixels are row-major, rgbapixelbytes per pixel.
    const unsigned char *rgba =
        image.pixels.data() + (size_t(y) * image.width + x) * rgbapixelbytes;
    uint32_t rgb = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    // A fully transparent pixel becomes colour 0 whatever its RGB; for any other pixel the alpha
    // is ignored.
    int exact = rgba[3] == 0 ? 0 : exactcolour(rgb, match->colours);
    if (exact != nocolour) {
        *colour = byte(exact);
        return true;
    }
    // Without --nearest, the first pixel that is not an editor colour stops the whole sample with
    // this reason.
    if (!match->nearest) {
        *why = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour " +
               colourname(rgb) + ", not one of the 16 colours (try --nearest)";
        return false;
    }
    *colour = byte(nearestcolour(rgb, match->colours));
    // Every replaced pixel is counted: once per cell with centre sampling, once per image pixel
    // with whole-cell sampling.
    match->changed++;
    return true;
}

// Whether width x height is the layout's sheet enlarged by one whole number
// both ways, up to the largest scale.
bool fitssheet(sheetlayout layout, int width, int height, int *scale) {
    // The scale comes from the width alone and the exact products check both sides; a width under
    // the base width gives scale 0 and fails.
    sheetsize base = layoutsize(layout);
    *scale = width / base.width;
    return *scale >= 1 && *scale <= maximportscale && width == base.width * *scale &&
           height == base.height * *scale;
}

// "object 5 pixel (3, 2)" for the cell at (x, y) of an unscaled sheet.
std::string cellname(sheetlayout layout, int x, int y) {
    // x and y are unscaled sheet coordinates; the cells are searched in object order for the one
    // covering the point.
    for (int objnum = 0; objnum < objectcount; objnum++) {
        sheetpoint origin = cellorigin(layout, objnum);
        if (x >= origin.x && x < origin.x + objectside && y >= origin.y &&
            y < origin.y + objectside)
            return "object " + std::to_string(objnum) + " pixel (" + std::to_string(x - origin.x) +
                   ", " + std::to_string(y - origin.y) + ")";
    }
    assert(false && "the cell lies on the sheet");
    // Only reached when asserts are compiled out; the message then lacks its cell name.
    return "";
}

std::string imagepoint(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The colour of the cell at (x, y) of the unscaled sheet: its centre pixel's,
// or the one colour of all its scale x scale pixels.
bool samplecell(const rgbaimage &image, sheetlayout layout, int scale, cellsampling sampling, int x,
                int y, matching *match, byte *colour, std::string *why) {
    // The centre offset is scale / 2: scale 1 reads the pixel itself, scale 3 the middle one at
    // offset 1, and scale 2 the lower right of the middle four.
    if (sampling == cellsampling::centre)
        return matchpixel(image, x * scale + scale / 2, y * scale + scale / 2, match, colour, why);
    // The top-left pixel's colour is the cell's; every other pixel of the block must match to the
    // same colour.
    int left = x * scale, top = y * scale;
    if (!matchpixel(image, left, top, match, colour, why))
        return false;
    for (int iy = top; iy < top + scale; iy++) {
        for (int ix = left; ix < left + scale; ix++) {
            byte other = 0;
            if (ix == left && iy == top)
                continue; // matched above, and counted once with --nearest
            if (!matchpixel(image, ix, iy, match, &other, why))
                return false;
            // Compared after matching, so with --nearest two different RGB values that map to one
            // colour still count as one colour.
            if (other != *colour) {
                *why = cellname(layout, x, y) + " is not one colour: colour " +
                       std::to_string(*colour) + " at image pixel " + imagepoint(left, top) +
                       ", colour " + std::to_string(other) + " at " + imagepoint(ix, iy) +
                       " (try --sample centre)";
                return false;
            }
        }
    }
    return true;
}

// Paints the block as the editor does with its top-left corner at origin.
void drawobject(const byte *block, sheetpoint origin, indexedimage *sheet) {
    // paintobject gives objectside rows of objectside colour indices.
    objectpicture picture = paintobject(block);
    for (int y = 0; y < objectside; y++) {
        // Nothing is bounds-checked: the caller's sheet must hold the whole objectside square at
        // origin.
        byte *row = sheet->pixels.data() + size_t(origin.y + y) * sheet->width;
        std::copy(picture[y].begin(), picture[y].end(), row + origin.x);
    }
}

} // namespace

sheetsize layoutsize(sheetlayout layout) {
    // Grid sheets are two objects wide and objectcount / 2 high; strips are one row of every
    // object.
    if (layout == sheetlayout::grid)
        return {gridcolumns * objectside, gridrows * objectside};
    return {objectcount * objectside, objectside};
}

sheetpoint cellorigin(sheetlayout layout, int objnum) {
    // For example object gridrows + 1 lies in column 1, row 1, so its origin is (objectside,
    // objectside).
    if (layout == sheetlayout::grid)
        return {objnum / gridrows * objectside, objnum % gridrows * objectside};
    return {objnum * objectside, 0};
}

// Index n holds the RGB of the editor's colour n, the same numbering the sheet's pixels use.
colourtable editorcolours() {
    colourtable colours;
    for (int colour = 0; colour < colourcount; colour++)
        colours[colour] = egatorgb(egapalette[colour]);
    return colours;
}

// When two table entries are equal, the lower index wins.
int exactcolour(uint32_t rgb, const colourtable &colours) {
    for (int colour = 0; colour < colourcount; colour++) {
        if (colours[colour] == rgb)
            return colour;
    }
    return nocolour;
}

int nearestcolour(uint32_t rgb, const colourtable &colours) {
    // Colour 0 seeds the search and only a strictly smaller distance replaces it, so ties go to
    // the lower index.
    int best = 0, bestdistance = 0;
    for (int colour = 0; colour < colourcount; colour++) {
        int distance = channeldistance(rgb, colours[colour], 16) +
                       channeldistance(rgb, colours[colour], 8) +
                       channeldistance(rgb, colours[colour], 0);
        if (colour == 0 || distance < bestdistance) {
            best = colour;
            bestdistance = distance;
        }
    }
    return best;
}

indexedimage drawsheet(const bytes &objects, sheetlayout layout) {
    sheetsize size = layoutsize(layout);
    // The pixels start as colour 0 and every cell is then painted over.
    indexedimage sheet{size.width, size.height, bytes(size_t(size.width) * size.height)};
    for (int objnum = 0; objnum < objectcount; objnum++)
        drawobject(objectblock(objects, objnum), cellorigin(layout, objnum), &sheet);
    return sheet;
}

indexedimage drawstrip(const bytes &objects, const std::vector<int> &objnums) {
    // Objects are drawn in objnums' order, repeats included; an empty list gives a zero-width
    // strip.
    int width = int(objnums.size()) * objectside;
    indexedimage strip{width, objectside, bytes(size_t(width) * objectside)};
    for (size_t at = 0; at < objnums.size(); at++)
        drawobject(objectblock(objects, objnums[at]), {int(at) * objectside, 0}, &strip);
    return strip;
}

indexedimage drawtiled(const bytes &objects, int objnum, int repeats) {
    int side = repeats * objectside;
    // A square of repeats x repeats copies of one object, to show how it tiles.
    indexedimage tiled{side, side, bytes(size_t(side) * side)};
    for (int row = 0; row < repeats; row++) {
        for (int column = 0; column < repeats; column++)
            drawobject(objectblock(objects, objnum), {column * objectside, row * objectside},
                       &tiled);
    }
    return tiled;
}

indexedimage enlarge(const indexedimage &image, int scale) {
    indexedimage large{image.width * scale, image.height * scale, {}};
    large.pixels.resize(size_t(large.width) * large.height);
    // Nearest-neighbour enlargement: with scale 3, large pixel (7, 4) copies image pixel (2, 1).
    // scale must be at least 1.
    for (int y = 0; y < large.height; y++) {
        for (int x = 0; x < large.width; x++)
            large.pixels[size_t(y) * large.width + x] =
                image.pixels[size_t(y / scale) * image.width + x / scale];
    }
    return large;
}

bytes cutobjects(const indexedimage &sheet, sheetlayout layout) {
    // Block objnum starts at objnum * objectblocksize; bytes no call writes stay zero.
    bytes objects(objectfilesize, 0);
    for (int objnum = 0; objnum < objectcount; objnum++) {
        byte *block = objects.data() + objnum * objectblocksize;
        sheetpoint origin = cellorigin(layout, objnum);
        // Each block is given a full objectside square header before its pixels are set.
        setblockheader(block, objectside, objectside);
        for (int y = 0; y < objectside; y++) {
            for (int x = 0; x < objectside; x++) {
                // The sheet must be unscaled and of the layout's size, as samplesheet produces it.
                size_t at = size_t(origin.y + y) * sheet.width + origin.x + x;
                setblockpixel(block, objectside, x, y, sheet.pixels[at]);
            }
        }
    }
    return objects;
}

bool acceptsheetsize(sheetlayout layout, int width, int height, int *scale, std::string *why) {
    // On success *why is left untouched.
    if (fitssheet(layout, width, height, scale))
        return true;
    sheetsize base = layoutsize(layout);
    // The other layout is tried only to suggest it in the message, when the image fits it instead.
    sheetlayout other = layout == sheetlayout::grid ? sheetlayout::strip : sheetlayout::grid;
    int otherscale = 0;
    *why = "image is " + std::to_string(width) + " x " + std::to_string(height) + ", expected " +
           std::to_string(base.width) + " x " + std::to_string(base.height) +
           " or a whole multiple of it, up to " + std::to_string(maximportscale) + " times";
    if (fitssheet(other, width, height, &otherscale))
        *why += other == sheetlayout::strip ? " (try --layout strip)" : " (try --layout grid)";
    return false;
}

bool samplesheet(const rgbaimage &image, sheetlayout layout, int scale, cellsampling sampling,
                 bool nearest, indexedimage *sheet, int *changed, std::string *why) {
    // changed starts at zero and is copied out only when the whole sheet samples.
    matching match{editorcolours(), nearest, 0};
    // scale is expected to come from acceptsheetsize, so the division leaves no remainder.
    sheet->width = image.width / scale;
    sheet->height = image.height / scale;
    sheet->pixels.assign(size_t(sheet->width) * sheet->height, 0);
    for (int y = 0; y < sheet->height; y++) {
        for (int x = 0; x < sheet->width; x++) {
            byte &colour = sheet->pixels[size_t(y) * sheet->width + x];
            // The first failing cell stops sampling: *changed is not set and the sheet is left
            // part filled.
            if (!samplecell(image, layout, scale, sampling, x, y, &match, &colour, why))
                return false;
        }
    }
    *changed = match.changed;
    return true;
}
