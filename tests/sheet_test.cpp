// Sheet geometry and colour matching, called directly: where each object
// lies, which of the sixteen colours a pixel becomes, and what an import's
// sampling reads. Colours here are written out, not taken from the code.
#include "tools/sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"

namespace {

// The editor's colours, pinned here independently of the palette code.
const colourtable egacolours = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The palette is compared with the table written out above, so any change to editorcolours() fails
// here.
TEST(SheetColours, EditorColoursAreTheEgaPalette) {
    EXPECT_EQ(editorcolours(), egacolours);
}

// One pixel colour, given as 0xRRGGBB, with the index nearestcolour must return and the index
// exactcolour must return.
struct colourcase {
    const char *name;
    uint32_t rgb;
    int nearest;
    int exact; // nocolour unless rgb is one of the sixteen
};

// The distance is the squared difference summed over the channels. For 0xAA5555, colours 6
// (0xAA5500), 8 (0x555555) and 12 (0xFF5555) each differ by 85 in a single channel, so all three
// are at 7225 and the lowest index, 6, wins. For 0x7F7F7F, colour 8 is 42 away per channel (5292)
// and colour 7 is 43 away (5547), so 8 wins. For 0x00557F, colour 8 is at 8989 and colours 1 and 3
// are at 9074, while the swapped value 0x7F5500 would go to colour 6.
const colourcase colourcases[] = {
    {"black is colour 0", 0x000000, 0, 0},
    {"white is colour 15, the last", 0xFFFFFF, 15, 15},
    {"brown is 6, not dark yellow", 0xAA5500, 6, 6},
    {"one step off a colour is no exact match", 0xAA5501, 6, nocolour},
    {"tie between 0 and 1 goes to 0", 0x000055, 0, nocolour},
    {"tie between 0 and 2 goes to 0 (green channel)", 0x005500, 0, nocolour},
    {"tie between 0 and 4 goes to 0 (red channel)", 0x550000, 0, nocolour},
    {"tie between 8 and 10 goes to 8", 0x55AA55, 8, nocolour},
    {"tie between 13 and 15 goes to 13", 0xFFAAFF, 13, nocolour},
    {"three-way tie of 6, 8 and 12 goes to 6", 0xAA5555, 6, nocolour},
    {"just below mid-grey is 8, the higher index", 0x7F7F7F, 8, nocolour},
    {"just above mid-grey is 7", 0x808080, 7, nocolour},
    {"reddish is 4 by 85 in one channel", 0xAA2A00, 4, nocolour},
    {"light red is 12, far from the first colours", 0xFF7F55, 12, nocolour},
    {"channels are not swapped: 0x00557F is 8", 0x00557F, 8, nocolour},
};

TEST(SheetColours, NearestIsSmallestSquaredDistanceWithTiesToTheLowerIndex) {
    for (const colourcase &c : colourcases) {
        // Labels any failure inside the loop with the case's name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestcolour(c.rgb, egacolours), c.nearest);
        EXPECT_EQ(exactcolour(c.rgb, egacolours), c.exact);
    }
}

// A layout's sheet size, together with the expected top-left corner of some objects. Each origin
// is a triple of objnum, x and y.
struct layoutcase {
    const char *name;
    sheetlayout layout;
    int width, height;
    std::vector<std::vector<int>> origins; // objnum, x, y
};

// Cells are 16 pixels. In the grid, object n lies at x = 16 * (n / 8), y = 16 * (n % 8), so object
// 9 is at (16, 16). In the strip, object n is at x = 16 * n, so object 15 is at (240, 0).
const layoutcase layoutcases[] = {
    {"grid: 0 to 7 down the left column, 8 to 15 down the right",
     sheetlayout::grid,
     32,
     128,
     {{0, 0, 0}, {1, 0, 16}, {7, 0, 112}, {8, 16, 0}, {9, 16, 16}, {15, 16, 112}}},
    {"strip: 0 to 15 left to right",
     sheetlayout::strip,
     256,
     16,
     {{0, 0, 0}, {1, 16, 0}, {7, 112, 0}, {8, 128, 0}, {15, 240, 0}}},
};

TEST(SheetGeometry, LayoutsPlaceObjectsAsTheEditorNumbersThem) {
    for (const layoutcase &c : layoutcases) {
        SCOPED_TRACE(c.name);
        // layoutsize is called twice here, and both calls must agree with the case.
        EXPECT_EQ(layoutsize(c.layout).width, c.width);
        EXPECT_EQ(layoutsize(c.layout).height, c.height);
        for (const std::vector<int> &origin : c.origins) {
            sheetpoint at = cellorigin(c.layout, origin[0]);
            EXPECT_EQ(at.x, origin[1]) << "object " << origin[0];
            EXPECT_EQ(at.y, origin[2]) << "object " << origin[0];
        }
    }
}

// An image size offered to a layout, and the scale acceptsheetsize must report for it.
struct sizecase {
    const char *name;
    sheetlayout layout;
    int width, height;
    int scale; // 0: refused
};

// A size is accepted only when both sides are the same whole multiple, 1 to 64, of the layout's
// size (32 x 128 for the grid, 256 x 16 for the strip). 96 x 384 is the grid at 3. 64 x 128 is
// twice the grid across but once down, so it is refused.
const sizecase sizecases[] = {
    {"grid at its own size", sheetlayout::grid, 32, 128, 1},
    {"grid three times", sheetlayout::grid, 96, 384, 3},
    {"grid at the largest scale", sheetlayout::grid, 32 * 64, 128 * 64, 64},
    {"grid past the largest scale", sheetlayout::grid, 32 * 65, 128 * 65, 0},
    {"strip twice", sheetlayout::strip, 512, 32, 2},
    {"grid enlarged across only", sheetlayout::grid, 64, 128, 0},
    {"grid enlarged down only", sheetlayout::grid, 32, 256, 0},
    {"width one past a multiple", sheetlayout::grid, 33, 128, 0},
    {"smaller than the layout", sheetlayout::grid, 16, 64, 0},
    {"empty image", sheetlayout::strip, 0, 0, 0},
    {"strip image read as a grid", sheetlayout::grid, 256, 16, 0},
    {"grid image read as a strip", sheetlayout::strip, 64, 256, 0},
};

// A refused size, and the text its refusal message must end with.
struct hintcase {
    const char *name;
    sheetlayout layout;
    int width, height;
    const char *ending;
};

// 256 x 16 is the strip at scale 1, so the message names the strip. 255 x 16 fits neither layout.
// 256*65 x 16*65 fits the strip only at scale 65, which is past 64, so no hint is given.
const hintcase hintcases[] = {
    {"a strip read as a grid suggests strip", sheetlayout::grid, 256, 16,
     "up to 64 times (try --layout strip)"},
    {"a scaled grid read as a strip suggests grid", sheetlayout::strip, 64, 256,
     "up to 64 times (try --layout grid)"},
    {"no hint when the other layout does not fit either", sheetlayout::grid, 255, 16,
     "up to 64 times"},
    {"no hint past the other layout's largest scale", sheetlayout::grid, 256 * 65, 16 * 65,
     "up to 64 times"},
};

TEST(SheetGeometry, SizeRefusalNamesTheLayoutThatWouldFit) {
    for (const hintcase &c : hintcases) {
        SCOPED_TRACE(c.name);
        int scale = 0;
        std::string why;
        // Every hint case must be refused; only the end of the message is checked.
        ASSERT_FALSE(acceptsheetsize(c.layout, c.width, c.height, &scale, &why));
        std::string ending = c.ending;
        // Guards the substr below against a message shorter than the ending.
        ASSERT_GE(why.size(), ending.size());
        EXPECT_EQ(why.substr(why.size() - ending.size()), ending) << why;
    }
}

TEST(SheetGeometry, ImportAcceptsOnlyWholeEnlargementsOfTheLayout) {
    for (const sizecase &c : sizecases) {
        SCOPED_TRACE(c.name);
        // Starts at -1 so that an accepted case proves the call wrote the scale.
        int scale = -1;
        std::string why;
        EXPECT_EQ(acceptsheetsize(c.layout, c.width, c.height, &scale, &why), c.scale != 0);
        if (c.scale != 0)
            EXPECT_EQ(scale, c.scale);
        else
            EXPECT_EQ(why.rfind("image is " + std::to_string(c.width) + " x " +
                                    std::to_string(c.height) + ", expected ",
                                0),
                      0u)
                << why;
    }
}

// At scale 2 the 3 x 2 image becomes 6 x 4. Each pixel becomes a 2 x 2 square, and the rows of the
// result stay in row-major order.
TEST(SheetGeometry, EnlargeMakesEachPixelASquare) {
    indexedimage image{3, 2, {1, 2, 3, 4, 5, 6}};
    indexedimage large = enlarge(image, 2);
    EXPECT_EQ(large.width, 6);
    EXPECT_EQ(large.height, 4);
    EXPECT_EQ(large.pixels, (bytes{1, 1, 2, 2, 3, 3, //
                                   1, 1, 2, 2, 3, 3, //
                                   4, 4, 5, 5, 6, 6, //
                                   4, 4, 5, 5, 6, 6}));
}

// A zeroed object file whose every block has a header for a full objectside x objectside object.
bytes blankobjects() {
    bytes objects(objectfilesize, 0);
    for (int objnum = 0; objnum < objectcount; objnum++)
        setblockheader(objects.data() + objnum * objectblocksize, objectside, objectside);
    return objects;
}

TEST(SheetDrawing, SmallBlockFillsTheCornerOfItsCellAndTheRestIsColourZero) {
    bytes objects = blankobjects();
    // Object 9's block, which is first filled with 0xFF and then turned into a 3 x 2 block.
    byte *small = objects.data() + 9 * objectblocksize;
    std::fill(small, small + objectblocksize, 0xFF); // filler that must not be painted
    setblockheader(small, 3, 2);
    // Zeroes only the pixel bytes between the header and the trailer of the 3 x 2 block. The rest
    // of the object's space keeps the 0xFF filler, which drawsheet must not show.
    std::fill(small + blockheadersize, small + blocksize(3, 2) - blocktrailersize, 0);
    // Block width 3, pixel (2, 1), colour 14. Object 9's cell starts at (16, 16), so the pixel
    // lands at (18, 17).
    setblockpixel(small, 3, 2, 1, 14);
    // Object 15's pixel (15, 15) in a full block, which lands at (31, 127) on the grid sheet.
    setblockpixel(objects.data() + 15 * objectblocksize, objectside, 15, 15, 5);

    indexedimage sheet = drawsheet(objects, sheetlayout::grid);
    ASSERT_EQ(sheet.width, 32);
    ASSERT_EQ(sheet.height, 128);
    for (int y = 0; y < sheet.height; y++) {
        for (int x = 0; x < sheet.width; x++) {
            // Object 9's cell starts at (16, 16); object 15's ends at (31, 127).
            byte expected = x == 18 && y == 17 ? 14 : x == 31 && y == 127 ? 5 : 0;
            EXPECT_EQ(sheet.pixels[size_t(y) * sheet.width + x], expected)
                << "at (" << x << ", " << y << ")";
        }
    }
}

TEST(SheetDrawing, CutObjectsIsDrawSheetsInverseForFullBlocks) {
    bytes objects = blankobjects();
    // Each pixel gets (x + 2y + 5 * objnum) % colourcount, so neighbouring pixels and neighbouring
    // objects differ. For example, object 1's pixel (0, 0) is 5.
    for (int objnum = 0; objnum < objectcount; objnum++)
        for (int y = 0; y < objectside; y++)
            for (int x = 0; x < objectside; x++)
                setblockpixel(objects.data() + objnum * objectblocksize, objectside, x, y,
                              byte((x + 2 * y + 5 * objnum) % colourcount));
    for (sheetlayout layout : {sheetlayout::grid, sheetlayout::strip})
        EXPECT_EQ(cutobjects(drawsheet(objects, layout), layout), objects);
}

// An image of width x height opaque black pixels.
rgbaimage blackimage(int width, int height) {
    // Opaque black. Byte 3 of each pixel is its alpha, matching setrgba, which writes the lowest
    // byte of 0xRRGGBBAA last.
    rgbaimage image{width, height, bytes(size_t(width) * height * rgbapixelbytes, 0)};
    for (size_t at = 3; at < image.pixels.size(); at += rgbapixelbytes)
        image.pixels[at] = 0xFF;
    return image;
}

// Writes 0xRRGGBBAA highest byte first, so 0x123456FF is stored as 0x12, 0x34, 0x56, 0xFF.
void setrgba(rgbaimage *image, int x, int y, uint32_t rgba) {
    unsigned char *pixel = image->pixels.data() + (size_t(y) * image->width + x) * rgbapixelbytes;
    for (int channel = 0; channel < rgbapixelbytes; channel++)
        pixel[channel] = byte(rgba >> (24 - 8 * channel));
}

TEST(SheetSampling, EachCellIsReadAtItsCentreOnly) {
    constexpr int scale = 3;
    // The grid at scale 3, so each cell of the sheet is a 3 x 3 square of image pixels.
    rgbaimage image = blackimage(32 * scale, 128 * scale);
    // Off-palette edges around cell (5, 9), as a smoothing resize leaves them.
    for (int dy = 0; dy < scale; dy++)
        for (int dx = 0; dx < scale; dx++)
            setrgba(&image, 5 * scale + dx, 9 * scale + dy, 0x123456FF);
    // The centre of a 3 x 3 square is offset (1, 1). Only that pixel of cell (5, 9) is a palette
    // colour (13), so reading the cell succeeds only if the off-palette edge is skipped.
    setrgba(&image, 5 * scale + 1, 9 * scale + 1, 0xFF55FFFF);
    // The centre of the last cell, set to colour 1.
    setrgba(&image, 31 * scale + 1, 127 * scale + 1, 0x0000AAFF);

    indexedimage sheet;
    int changed = -1;
    std::string why;
    // Centre sampling without nearest-colour matching.
    ASSERT_TRUE(samplesheet(image, sheetlayout::grid, scale, cellsampling::centre, false, &sheet,
                            &changed, &why))
        << why;
    // 0 means no pixel needed a nearest-colour substitute.
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(sheet.width, 32);
    ASSERT_EQ(sheet.height, 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 32; x++) {
            byte expected = x == 5 && y == 9 ? 13 : x == 31 && y == 127 ? 1 : 0;
            EXPECT_EQ(sheet.pixels[size_t(y) * 32 + x], expected)
                << "cell (" << x << ", " << y << ")";
        }
}

// One painted centre pixel, whether nearest matching is on, and the outcome: the colour read or a
// refusal, the substitution count, and the refusal message.
struct samplecase {
    const char *name;
    uint32_t rgba;
    bool nearest;
    int colour; // nocolour: refused
    int changed;
    const char *why;
};

// An alpha of 0 maps to colour 0 whatever the RGB, and any other alpha is ignored. 0xFE5656 is one
// step from colour 12 (0xFF5555) in each channel, so nearest matching maps it there and counts it
// once.
const samplecase samplecases[] = {
    {"exact colour, alpha ignored unless zero", 0x55FF5580, false, 10, 0, ""},
    {"fully transparent is colour 0 whatever its RGB", 0x12345600, false, 0, 0, ""},
    {"off-palette colour refused, named at its image position", 0x123456FF, false, nocolour, 0,
     "pixel (7, 5) has colour #123456, not one of the 16 colours (try --nearest)"},
    {"nearest takes the nearest colour and counts it", 0xFE5656FF, true, 12, 1, ""},
    {"nearest does not count an exact colour", 0xFF5555FF, true, 12, 0, ""},
};

TEST(SheetSampling, PixelColoursMatchTheSixteenOrAreRefused) {
    for (const samplecase &c : samplecases) {
        SCOPED_TRACE(c.name);
        rgbaimage image = blackimage(64, 256);
        setrgba(&image, 7, 5, c.rgba); // the centre of cell (3, 2) at scale 2
        indexedimage sheet;
        int changed = -1;
        std::string why;
        bool sampled = samplesheet(image, sheetlayout::grid, 2, cellsampling::centre, c.nearest,
                                   &sheet, &changed, &why);
        // Stops the case when acceptance is wrong, before the message or the pixel is checked.
        ASSERT_EQ(sampled, c.colour != nocolour);
        if (!sampled) {
            EXPECT_EQ(why, c.why);
            continue;
        }
        EXPECT_EQ(changed, c.changed);
        // Cell (3, 2) is at index 2 * 32 + 3 in the 32-wide grid sheet.
        EXPECT_EQ(sheet.pixels[2 * 32 + 3], c.colour);
    }
}

// Image pixels a case paints: a rectangle of one RGBA colour.
struct paintedrect {
    int x, y, width, height;
    uint32_t rgba;
};

// A scale 4 sheet, black but for what a case paints: what reading every
// pixel of each cell gives.
struct wholecellcase {
    const char *name;
    sheetlayout layout;
    std::vector<paintedrect> painted;
    bool nearest;
    int cellx, celly, colour; // the one cell not 0 when the sheet is read
    // How many image pixels nearest matching replaced.
    int changed;
    const char *why; // "" when the sheet is read
};

// At scale 4, the dot at (87, 39) lies in cell (21, 9). In the grid's right column that is object
// 8's pixel (5, 9), whose first image pixel is (84, 36). In the strip, (201, 62) lies in cell (50,
// 15), which is object 3's pixel (2, 15), starting at (200, 60). In the near-colour case, the 16
// pixels of cell (1, 1) all become colour 12, and the 15 that were not already exact are counted.
const wholecellcase wholecellcases[] = {
    {"a one-pixel dot in a cell's top-left corner is refused, not dropped",
     sheetlayout::grid,
     {{0, 0, 1, 1, 0xFFFFFFFF}},
     false,
     0,
     0,
     0,
     0,
     "object 0 pixel (0, 0) is not one colour: colour 15 at image pixel (0, 0), colour 0 at (1, "
     "0) (try --sample centre)"},
    {"a dot in a cell's last pixel names the object of the right column",
     sheetlayout::grid,
     {{87, 39, 1, 1, 0x0000AAFF}},
     false,
     0,
     0,
     0,
     0,
     "object 8 pixel (5, 9) is not one colour: colour 0 at image pixel (84, 36), colour 1 at (87, "
     "39) (try --sample centre)"},
    {"strip cells are numbered along the strip",
     sheetlayout::strip,
     {{201, 62, 1, 1, 0xFF5555FF}},
     false,
     0,
     0,
     0,
     0,
     "object 3 pixel (2, 15) is not one colour: colour 0 at image pixel (200, 60), colour 12 at "
     "(201, 62) (try --sample centre)"},
    {"a cell filled with one colour is read, and only that cell",
     sheetlayout::grid,
     {{12, 8, 4, 4, 0xAA5500FF}},
     false,
     3,
     2,
     6,
     0,
     ""},
    {"near colours that become one colour count each pixel once",
     sheetlayout::strip,
     {{4, 4, 4, 4, 0xFE5656FF}, {6, 5, 1, 1, 0xFF5555FF}},
     true,
     1,
     1,
     12,
     15,
     ""},
    {"off-palette colour is refused at its image pixel before the cell is compared",
     sheetlayout::grid,
     {{9, 2, 1, 1, 0x123456FF}},
     false,
     0,
     0,
     0,
     0,
     "pixel (9, 2) has colour #123456, not one of the 16 colours (try --nearest)"},
};

TEST(SheetSampling, EveryPixelOfACellMustBeOneColour) {
    for (const wholecellcase &c : wholecellcases) {
        SCOPED_TRACE(c.name);
        sheetsize size = layoutsize(c.layout);
        // A black image four times the layout's size.
        rgbaimage image = blackimage(size.width * 4, size.height * 4);
        for (const paintedrect &rect : c.painted)
            for (int y = rect.y; y < rect.y + rect.height; y++)
                for (int x = rect.x; x < rect.x + rect.width; x++)
                    setrgba(&image, x, y, rect.rgba);
        indexedimage sheet;
        int changed = -1;
        std::string why;
        bool sampled =
            samplesheet(image, c.layout, 4, cellsampling::all, c.nearest, &sheet, &changed, &why);
        // Compared even on success, where the message must stay "".
        EXPECT_EQ(why, c.why);
        if (!sampled)
            continue;
        EXPECT_EQ(changed, c.changed);
        for (int y = 0; y < size.height; y++)
            for (int x = 0; x < size.width; x++)
                EXPECT_EQ(sheet.pixels[size_t(y) * size.width + x],
                          x == c.cellx && y == c.celly ? c.colour : 0)
                    << "cell (" << x << ", " << y << ")";
    }
}

} // namespace
