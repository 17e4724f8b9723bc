// spritetool import run as a user runs it: every colour type and interlacing
// read alike, bad sheets refused with their reason, and hostile PNGs, built
// chunk by chunk (pngfixtures.h), finished or refused in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "objfile/filelock.h"
#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "pngfixtures.h"
#include "spritetoolrun.h"

namespace {

// ---- Sheets in every colour type ---------------------------------------------

// Each pixel is one of the four greys, so every colour type can hold it.
constexpr byte greycolours[4] = {0, 8, 7, 15};
// The grey level for each entry of greycolours, in the same order.
constexpr byte greylevels[4] = {0x00, 0x55, 0xAA, 0xFF};

// Gives 0 to 3. The extra x / 16 and y / 16 terms shift the pattern in each 16-pixel cell, so
// neighbouring objects differ. Example: (17, 1) gives (17 + 2 + 1 + 0) % 4 = 0.
int greyat(int x, int y) {
    return (x + 2 * y + x / 16 + y / 16) % 4;
}

// The objects of the grey pattern on a grid sheet.
bytes greyobjects() {
    bytes objects = blankobjects();
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 32; x++)
            setblockpixel(blockof(objects, x / 16 * 8 + y / 16), objectside, x % 16, y % 16,
                          greycolours[greyat(x, y)]);
    return objects;
}

struct colourtypecase {
    const char *name;
    int colourtype;
    int depth;
    bool interlaced;
};

// A palette of the four greys out of order, so an index is not its grey.
constexpr int paletteorder[4] = {2, 0, 3, 1}; // palette entry of each grey

// The samples of grey g in the case's colour type, each depth bits.
std::vector<unsigned> samplesof(const colourtypecase &c, int grey) {
    unsigned level = greylevels[grey];
    // Scaling by 257 carries an 8-bit level to 16 bits, as 0xAA becomes 0xAAAA.
    if (c.depth == 16)
        level *= 257;
    if (c.colourtype == PNG_COLOR_TYPE_GRAY && c.depth == 2)
        level = unsigned(grey);
    switch (c.colourtype) {
    case PNG_COLOR_TYPE_PALETTE:
        return {unsigned(paletteorder[grey])};
    case PNG_COLOR_TYPE_GRAY:
        return {level};
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Alpha is always fully opaque at the sample's depth.
        return {level, c.depth == 16 ? 0xFFFFu : 0xFFu};
    case PNG_COLOR_TYPE_RGB:
        return {level, level, level};
    default:
        // Reached only for RGB with alpha among the cases used.
        return {level, level, level, c.depth == 16 ? 0xFFFFu : 0xFFu};
    }
}

// One filtered row (filter byte 0) of the pixels at xs of image row y.
bytes packrow(const colourtypecase &c, const std::vector<int> &xs, int y) {
    // Every row begins with filter type 0, so its bytes are the samples unchanged.
    bytes row{0};
    unsigned bits = 0, count = 0;
    for (int x : xs)
        for (unsigned sample : samplesof(c, greyat(x, y))) {
            if (c.depth == 16) {
                // 16-bit samples are written high byte first.
                append(&row, {byte(sample >> 8), byte(sample)});
                continue;
            }
            // Smaller samples are packed from the high bits down. Depths here divide 8, so count
            // reaches exactly 8.
            bits = bits << c.depth | sample;
            count += unsigned(c.depth);
            if (count == 8) {
                row.push_back(byte(bits));
                bits = count = 0;
            }
        }
    // A part-filled last byte is shifted to its high bits. For example, three 2-bit samples fill 6
    // bits and are shifted left by 2.
    if (count > 0)
        row.push_back(byte(bits << (8 - count)));
    return row;
}

// The raw image data: whole rows, or Adam7's seven passes.
bytes rawimage(const colourtypecase &c, int width, int height) {
    // Adam7's start and step for each of the seven passes, across and down.
    constexpr int xstart[] = {0, 4, 0, 2, 0, 1, 0}, xstep[] = {8, 8, 4, 4, 2, 2, 1};
    constexpr int ystart[] = {0, 0, 4, 0, 2, 0, 1}, ystep[] = {8, 8, 8, 4, 4, 2, 2};
    bytes raw;
    // Without interlacing there is one pass covering every pixel.
    for (int pass = 0; pass < (c.interlaced ? 7 : 1); pass++) {
        int x0 = c.interlaced ? xstart[pass] : 0, dx = c.interlaced ? xstep[pass] : 1;
        int y0 = c.interlaced ? ystart[pass] : 0, dy = c.interlaced ? ystep[pass] : 1;
        std::vector<int> xs;
        for (int x = x0; x < width; x += dx)
            xs.push_back(x);
        // Each pass row is packed separately with its own filter byte. A pass with no columns
        // contributes no rows.
        for (int y = y0; y < height && !xs.empty(); y += dy)
            append(&raw, packrow(c, xs, y));
    }
    return raw;
}

bytes greysheet(const colourtypecase &c) {
    // The header is 32 x 128, the grid sheet's size at scale 1.
    std::vector<bytes> chunks{ihdr(32, 128, c.depth, c.colourtype, c.interlaced)};
    if (c.colourtype == PNG_COLOR_TYPE_PALETTE) {
        bytes palette(3 * 4);
        for (int grey = 0; grey < 4; grey++)
            std::fill_n(palette.begin() + 3 * paletteorder[grey], 3, greylevels[grey]);
        chunks.push_back(pngchunk("PLTE", palette));
    }
    // All the image data goes into a single IDAT chunk.
    chunks.push_back(pngchunk("IDAT", zlibof(rawimage(c, 32, 128))));
    chunks.push_back(pngchunk("IEND", {}));
    return pngfile(chunks);
}

class SpritetoolColourTypes : public SpritetoolTest,
                              public ::testing::WithParamInterface<colourtypecase> {};

TEST_P(SpritetoolColourTypes, EveryColourTypeGivesTheSameObjects) {
    put("in.png", greysheet(GetParam()));
    runresult result = run({"import", "in.png", "-o", objectfilename});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Every colour type, depth and interlacing must give exactly the bytes of greyobjects.
    EXPECT_EQ(firstbytedifference(get(objectfilename), greyobjects()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SpritetoolColourTypes,
    ::testing::Values(colourtypecase{"TwoBitGreyScalesToFullLevels", PNG_COLOR_TYPE_GRAY, 2, false},
                      colourtypecase{"EightBitGrey", PNG_COLOR_TYPE_GRAY, 8, false},
                      colourtypecase{"SixteenBitGreyInterlaced", PNG_COLOR_TYPE_GRAY, 16, true},
                      colourtypecase{"GreyWithAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
                      colourtypecase{"Rgb", PNG_COLOR_TYPE_RGB, 8, false},
                      colourtypecase{"SixteenBitRgbInterlaced", PNG_COLOR_TYPE_RGB, 16, true},
                      colourtypecase{"SixteenBitRgba", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
                      colourtypecase{"TwoBitPaletteOutOfOrder", PNG_COLOR_TYPE_PALETTE, 2, false},
                      colourtypecase{"EightBitPaletteInterlaced", PNG_COLOR_TYPE_PALETTE, 8, true}),
    casename<colourtypecase>);

// ---- Sheets refused --------------------------------------------------------------

bytes blacksheet(int width, int height) {
    return encodergba(rgbasheet(width, height));
}
bytes wrongwidth() {
    // 33 is no whole multiple of 32.
    return blacksheet(33, 128);
}
bytes scaledacrossonly() {
    // The width is doubled but the height is not, so the scale is not uniform.
    return blacksheet(64, 128);
}
bytes stripsheet() {
    return blacksheet(512, 32);
}
bytes offpalettepixel() {
    rgbasheet sheet(32, 128);
    // One pixel that is none of the 16 colours, at (3, 7).
    sheet.set(3, 7, 0x123456FF);
    return encodergba(sheet);
}
// A one-pixel pencil dot at (0, 0) of a sheet drawn at four times the size.
bytes dotonascaledsheet() {
    rgbasheet sheet(32 * 4, 128 * 4);
    // Only image pixel (0, 0) is white. The 4 x 4 cell for object 0's pixel (0, 0) therefore mixes
    // two colours.
    sheet.set(0, 0, 0xFFFFFFFF);
    return encodergba(sheet);
}
bytes notapng() {
    // The bytes of an object file, not a PNG.
    return oddobjects();
}
bytes truncatedpng() {
    bytes png = blacksheet(32, 128);
    // Half the encoded bytes, cutting into the image data.
    png.resize(png.size() / 2);
    return png;
}
bytes goodsheet() {
    return blacksheet(32, 128);
}

struct importfailure {
    const char *name;
    // A builder, so each case's input is made when that case runs.
    bytes (*input)();
    // When set, an object file already exists before the import, and it must survive unchanged.
    bool outputexists;
    int status;
    const char *message;
};

class SpritetoolImportFailure : public SpritetoolTest,
                                public ::testing::WithParamInterface<importfailure> {};

TEST_P(SpritetoolImportFailure, LeavesTheObjectFileAsItWas) {
    const bytes existing = colourfulobjects();
    put("in.png", GetParam().input());
    if (GetParam().outputexists)
        put(objectfilename, existing);
    runresult result = run({"import", "in.png", "-o", objectfilename});
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err, GetParam().message);
    std::vector<std::string> expected{"in.png"};
    if (GetParam().outputexists) {
        EXPECT_EQ(get(objectfilename), existing);
        // The existing object file is listed before in.png.
        expected.insert(expected.begin(), objectfilename);
    }
    EXPECT_EQ(listing(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SpritetoolImportFailure,
    ::testing::Values(
        importfailure{"SizeNotAMultipleOfTheLayout", wrongwidth, false, 1,
                      "spritetool: in.png: image is 33 x 128, expected 32 x 128 or a whole "
                      "multiple of it, up to 64 times\n"},
        importfailure{"ScaledOneWayOnly", scaledacrossonly, false, 1,
                      "spritetool: in.png: image is 64 x 128, expected 32 x 128 or a whole "
                      "multiple of it, up to 64 times\n"},
        importfailure{"OffPalettePixelNamedByPositionAndColour", offpalettepixel, false, 1,
                      "spritetool: in.png: pixel (3, 7) has colour #123456, not one of the 16 "
                      "colours (try --nearest)\n"},
        importfailure{"StripSheetReadAsAGridSuggestsStrip", stripsheet, false, 1,
                      "spritetool: in.png: image is 512 x 32, expected 32 x 128 or a whole "
                      "multiple of it, up to 64 times (try --layout strip)\n"},
        importfailure{"DotInAScaledCellIsRefusedNotDropped", dotonascaledsheet, true, 1,
                      "spritetool: in.png: object 0 pixel (0, 0) is not one colour: colour 15 at "
                      "image pixel (0, 0), colour 0 at (1, 0) (try --sample centre)\n"},
        importfailure{"NotAPng", notapng, false, 1, "spritetool: in.png: not a PNG file\n"},
        importfailure{"TruncatedPng", truncatedpng, false, 1,
                      "spritetool: in.png: bad PNG: image data ends early\n"},
        importfailure{"ExistingOutputNeedsForce", goodsheet, true, 1,
                      "spritetool: OBJECTS.DAT: already exists (use --force to replace it)\n"}),
    casename<importfailure>);

TEST_F(SpritetoolTest, ImportIntoADirectoryAnEditorHoldsChangesNothing) {
    const bytes existing = colourfulobjects();
    put("in.png", goodsheet());
    put(objectfilename, existing);
    // This process holds the lock an editor holds for its whole run.
    filelock editor;
    char why[256];
    ASSERT_TRUE(lockfile(at(objectfilename).c_str(), &editor, why, sizeof why)) << why;
    // --force is given, yet the lock still refuses the import.
    runresult result = run({"import", "in.png", "-o", objectfilename, "--force"});
    unlockfile(&editor);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("spritetool: OBJECTS.DAT: in use by "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("(process " + std::to_string(getpid()) + ")"), std::string::npos)
        << result.err;
    EXPECT_EQ(get(objectfilename), existing);
    // Nothing is left beside the two files, and the existing one keeps its bytes.
    EXPECT_EQ(listing(), (std::vector<std::string>{objectfilename, "in.png"}));
}

TEST_F(SpritetoolTest, ImportRefusesAnInputThatNeverEnds) {
    // /dev/zero never ends. The read stops at the size cap instead of running forever.
    runresult result = run({"import", "/dev/zero", "-o", objectfilename});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: /dev/zero: larger than 128 MB\n");
    // Nothing is written for a refused input.
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

TEST_F(SpritetoolTest, ImportFromAFifoWithNoWriterDoesNotWaitForOne) {
    // A plain open of a FIFO for reading waits until a writer opens it. This case expects the tool
    // to return and refuse the input instead.
    ASSERT_EQ(mkfifo(at("in.png").c_str(), 0644), 0);
    runresult result = run({"import", "in.png", "-o", objectfilename});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: in.png: not a PNG file\n");
    EXPECT_EQ(listing(), std::vector<std::string>{"in.png"});
}

// Drawn at twice the size with off-palette cell edges, as a smoothing resize
// leaves them: with --sample centre only the cell centres are read.
TEST_F(SpritetoolTest, NearestCountsOnlyThePixelsItChanged) {
    put(objectfilename, colourfulobjects());
    constexpr int scale = 2;
    rgbasheet sheet(32 * scale, 128 * scale);
    // Every pixel starts off-palette, including each cell's edges, so reading anything but the
    // centres would fail.
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), 0x123456FF);
    auto setcell = [&](int x, int y, uint32_t rgba) {
        // The cell is 2 x 2 and its centre is taken as the pixel at offset (1, 1).
        sheet.set(x * scale + 1, y * scale + 1, rgba);
    };
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 32; x++)
            setcell(x, y, 0x000000FF);
    }
    setcell(0, 0, 0x55FF55FF);    // exact colour 10
    // Object 0 * 8 + 20 / 16 = 1, at (5, 20 % 16 = 4).
    setcell(5, 20, 0xA0A0A8FF);   // nearest 7, object 1
    // Object 1 * 8 + 127 / 16 = 15, at (15, 15).
    setcell(31, 127, 0xFE5656FF); // nearest 12, object 15
    // An alpha of 0 gives colour 0 whatever the RGB, and it is not counted as changed.
    setcell(10, 3, 0x12345600);   // transparent: colour 0
    put("in.png", encodergba(sheet));

    runresult result = run(
        {"import", "in.png", "-o", objectfilename, "--sample", "centre", "--nearest", "--force"});
    EXPECT_EQ(result.status, 0);
    // Only the two nearest matches are counted: not the exact colour, and not the transparent
    // pixel.
    EXPECT_EQ(result.err, "spritetool: in.png: --nearest changed 2 pixels\n");
    bytes expected = blankobjects();
    setblockpixel(blockof(expected, 0), objectside, 0, 0, 10);
    setblockpixel(blockof(expected, 1), objectside, 5, 4, 7);
    setblockpixel(blockof(expected, 15), objectside, 15, 15, 12);
    // --force replaced the colourful file outright, so all but three pixels are colour 0.
    EXPECT_EQ(get(objectfilename), expected);
}

// ---- Hostile PNGs ------------------------------------------------------------------

// 32 x 128 rows of 8-bit grey 0: a blank grid sheet.
bytes blackrows(int rows) {
    bytes raw;
    for (int y = 0; y < rows; y++)
        append(&raw, bytes(1 + 32, 0));
    return raw;
}

// Gigabytes of zeros past the last row, a few megabytes compressed: reading
// to the end of the stream would take minutes.
bytes surplusinsideimagedata() {
    // The image data holds all 128 rows before the surplus, so the tool can stop once the last row
    // is read.
    return pngfile({ihdr(32, 128, 8, PNG_COLOR_TYPE_GRAY, false),
                    pngchunk("IDAT", zlibwithzeros(blackrows(128), 4096)), pngchunk("IEND", {})});
}

bytes surplusafterthelastchunk() {
    bytes png = blacksheet(32, 128);
    // A megabyte of bytes after IEND, which the reader should not look at.
    append(&png, bytes(megabyte, 0xEE));
    return png;
}

bytes noendchunk() {
    // All rows are present, but no IEND follows them.
    return pngfile(
        {ihdr(32, 128, 8, PNG_COLOR_TYPE_GRAY, false), pngchunk("IDAT", zlibof(blackrows(128)))});
}

// Compressed text that inflates to gigabytes, before the image.
bytes textbombbeforetheimage() {
    // zTXt data is a keyword ('k'), a zero separator and compression method 0, followed by the
    // compressed text.
    bytes text = {'k', 0, 0};
    append(&text, zlibwithzeros({}, 4096));
    return pngfile({ihdr(32, 128, 8, PNG_COLOR_TYPE_GRAY, false), pngchunk("zTXt", text),
                    pngchunk("IDAT", zlibof(blackrows(128))), pngchunk("IEND", {})});
}

bytes rowsendearly() {
    // 100 of the 128 rows the header promises.
    return pngfile({ihdr(32, 128, 8, PNG_COLOR_TYPE_GRAY, false),
                    pngchunk("IDAT", zlibof(blackrows(100))), pngchunk("IEND", {})});
}

// A 4-bit palette of four entries, and pixel (3, 7) index 15.
bytes indexpastthepalette() {
    bytes raw;
    for (int y = 0; y < 128; y++) {
        // At 4 bits, 32 pixels take 16 bytes, after the filter byte.
        bytes row(1 + 16, 0);
        // Data byte 1 holds pixels 2 and 3, high nibble first. So 0x0F gives pixel 2 index 0 and
        // pixel 3 index 15.
        if (y == 7)
            row[1 + 1] = 0x0F; // pixels 2 and 3
        append(&raw, row);
    }
    // Four entries, all black.
    bytes palette(3 * 4, 0);
    return pngfile({ihdr(32, 128, 4, PNG_COLOR_TYPE_PALETTE, false), pngchunk("PLTE", palette),
                    pngchunk("IDAT", zlibof(raw)), pngchunk("IEND", {})});
}

// Far past any sheet, though within what the format allows.
bytes headertoolarge() {
    // A single row of data follows, so the size has to be refused from the header alone.
    return pngfile({ihdr(40000, 160000, 8, PNG_COLOR_TYPE_GRAY, false),
                    pngchunk("IDAT", zlibof(blackrows(1))), pngchunk("IEND", {})});
}

struct hostilecase {
    const char *name;
    bytes (*input)();
    const char *err; // empty: imported as blank objects
};

class SpritetoolHostilePng : public SpritetoolTest,
                             public ::testing::WithParamInterface<hostilecase> {};

TEST_P(SpritetoolHostilePng, FinishesOrIsRefusedInSeconds) {
    put("in.png", GetParam().input());
    runresult result = run({"import", "in.png", "-o", objectfilename});
    EXPECT_EQ(result.err, GetParam().err);
    // An empty message means the import must succeed and write blank objects. Any other message
    // means a status of 1 and no object file.
    if (std::string(GetParam().err).empty()) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(firstbytedifference(get(objectfilename), blankobjects()), "");
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(listing(), std::vector<std::string>{"in.png"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SpritetoolHostilePng,
    ::testing::Values(
        hostilecase{"SurplusInsideImageDataIsNeverInflated", surplusinsideimagedata, ""},
        hostilecase{"SurplusAfterTheLastChunkIsIgnored", surplusafterthelastchunk, ""},
        hostilecase{"MissingEndChunkAfterTheLastRowIsIgnored", noendchunk, ""},
        hostilecase{"CompressedTextBeforeTheImageIsSkipped", textbombbeforetheimage, ""},
        hostilecase{"RowsEndingEarlyAreRefused", rowsendearly,
                    "spritetool: in.png: bad PNG: image data ends early\n"},
        hostilecase{"PaletteIndexPastThePaletteNamesThePixel", indexpastthepalette,
                    "spritetool: in.png: pixel (3, 7) has palette index 15, but the palette has "
                    "4 entries\n"},
        hostilecase{"HeaderFarPastAnySheetIsRefusedAtOnce", headertoolarge,
                    "spritetool: in.png: image is 40000 x 160000, expected 32 x 128 or a whole "
                    "multiple of it, up to 64 times\n"}),
    casename<hostilecase>);

} // namespace
