// spritetool run as a user runs it: export, the C header, show, check and the
// command line. Its files are read back byte for byte; its PNGs are decoded
// here with libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <string>
#include <vector>

#include "badobjectfiles.h"
#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "spritetoolrun.h"

namespace {

namespace fs = std::filesystem;

constexpr int side = objectside;

// ---- PNGs -------------------------------------------------------------------

// IHDR is always the first chunk, and the transforms hide the stored depth.
constexpr size_t ihdrbitdepth = 24, ihdrcolourtype = 25;

// What decodepalettepng reads back. With PNG_TRANSFORM_PACKING each 4-bit index is widened to its
// own byte, so rows[y][x] is pixel (x, y)'s palette index.
struct pngcontents {
    png_uint_32 width = 0, height = 0;
    std::vector<png_color> palette;
    std::vector<bytes> rows; // one index per byte
};

// Opens path, lets libpng decode it whole, then copies out the palette, size and rows. Returns
// false if the file cannot be opened or libpng reports an error; contents is then left as it was.
bool decodepalettepng(const std::string &path, pngcontents *contents) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool decoded = false;
    // libpng reports a read error by jumping back here with a nonzero value, which leaves decoded
    // false so nothing is copied out.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Reads every row into memory owned by info; only packing is asked for, so indices are not
        // turned into colours.
        png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
        decoded = true;
    }
    if (decoded) {
        png_colorp palette = nullptr;
        int entries = 0;
        // A file without a palette leaves palette null and entries zero, giving an empty vector,
        // which the caller's size assertion then rejects.
        png_get_PLTE(png, info, &palette, &entries);
        contents->palette.assign(palette, palette + entries);
        contents->width = png_get_image_width(png, info);
        contents->height = png_get_image_height(png, info);
        // The rows belong to info, so each is copied, width bytes long, before info is destroyed.
        png_bytepp rows = png_get_rows(png, info);
        for (png_uint_32 y = 0; y < contents->height; y++)
            contents->rows.emplace_back(rows[y], rows[y] + contents->width);
    }
    // Runs on success and failure alike, so neither path leaves the libpng structures or the file
    // open.
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return decoded;
}

// ---- export and import ---------------------------------------------------------

struct roundtripcase {
    const char *name;
    // Arguments given to both export and import, such as --layout strip.
    std::vector<std::string> layout;
    // Arguments given to export only; the import is not told the scale.
    std::vector<std::string> scale;
};

class SpritetoolRoundTrip : public SpritetoolTest,
                            public ::testing::WithParamInterface<roundtripcase> {};

// colourfulobjects is exported with the case's layout and scale, then imported with the layout
// alone into back.dat, which must be as long as the original.
TEST_P(SpritetoolRoundTrip, ImportGivesBackEveryBlockExportWrote) {
    const bytes original = colourfulobjects();
    put(objectfilename, original);
    std::vector<std::string> exportargs{"export", "-o", "sheet.png"};
    exportargs.insert(exportargs.end(), GetParam().layout.begin(), GetParam().layout.end());
    exportargs.insert(exportargs.end(), GetParam().scale.begin(), GetParam().scale.end());
    ASSERT_EQ(run(exportargs).status, 0);
    std::vector<std::string> importargs{"import", "sheet.png", "-o", "back.dat"};
    importargs.insert(importargs.end(), GetParam().layout.begin(), GetParam().layout.end());
    runresult imported = run(importargs);
    ASSERT_EQ(imported.status, 0) << imported.err;

    bytes back = get("back.dat");
    ASSERT_EQ(back.size(), original.size());
    // Each block is compared with the original's block whose last two bytes are replaced by zeros:
    // the import must reproduce everything else exactly and write zero there. Object 2's range
    // starts at 2 * objectblocksize.
    for (int objnum = 0; objnum < objectcount; objnum++) {
        size_t start = objnum * objectblocksize;
        bytes kept(original.begin() + start, original.begin() + start + objectblocksize - 2);
        kept.insert(kept.end(), {0, 0});
        EXPECT_EQ(bytes(back.begin() + start, back.begin() + start + objectblocksize), kept)
            << "object " << objnum;
    }
}

// Grid and strip, each unscaled and scaled, with the options written both as two arguments and
// joined by '='.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SpritetoolRoundTrip,
    ::testing::Values(roundtripcase{"GridObjectsGoColumnByColumn", {}, {}},
                      roundtripcase{"StripObjectsGoLeftToRight", {"--layout", "strip"}, {}},
                      roundtripcase{"OddScaleIsReadAtCellCentres", {}, {"--scale", "3"}},
                      roundtripcase{
                          "ScaledStripKeepsObjectsApart", {"--layout=strip"}, {"--scale=2"}}),
    casename<roundtripcase>);

// One sheet pixel to check: its x and y in the decoded rows and the palette index expected there.
struct probe {
    int x, y;
    int colour;
};

// args follow 'export -o sheet.png'; width and height are the sheet's expected size in pixels.
struct pngcase {
    const char *name;
    std::vector<std::string> args;
    png_uint_32 width, height;
    std::vector<probe> probes;
};

class SpritetoolPng : public SpritetoolTest, public ::testing::WithParamInterface<pngcase> {};

TEST_P(SpritetoolPng, SheetHasTheEditorsPaletteAndPixels) {
    put(objectfilename, oddobjects());
    std::vector<std::string> args{"export", "-o", "sheet.png"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    ASSERT_EQ(run(args).status, 0);

    pngcontents png;
    ASSERT_TRUE(decodepalettepng(at("sheet.png"), &png));
    bytes file = get("sheet.png");
    // The sheet must be stored as a 4-bit palette image, which is enough for the sixteen colours.
    EXPECT_EQ(file.at(ihdrbitdepth), 4);
    EXPECT_EQ(file.at(ihdrcolourtype), PNG_COLOR_TYPE_PALETTE);
    // The editor's sixteen colours as 0xRRGGBB, in palette order.
    const uint32_t editorcolours[colourcount] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    ASSERT_EQ(png.palette.size(), size_t(colourcount));
    for (int i = 0; i < colourcount; i++) {
        png_color entry = png.palette[i];
        // Packs the entry's three bytes into the same 0xRRGGBB form for comparison.
        EXPECT_EQ(uint32_t(entry.red << 16 | entry.green << 8 | entry.blue), editorcolours[i])
            << "palette entry " << i;
    }
    // Size is asserted before the probes, so a probe never indexes outside rows.
    ASSERT_EQ(png.width, GetParam().width);
    ASSERT_EQ(png.height, GetParam().height);
    for (const probe &each : GetParam().probes)
        EXPECT_EQ(png.rows[each.y][each.x], each.colour)
            << "at (" << each.x << ", " << each.y << ")";
}

// The probes locate object 3, the 5 x 3 block. At scale 2 the grid of 2 objects by 8, filled
// column by column, is 64 x 256, so sheet pixel (9, 100) is source (4, 50), object 3's pixel (4,
// 2), colour 12; (10, 100) is (5, 2), past the width, and (9, 102) is (4, 3), past the height,
// both 0. With --objects 8,3 object 3 starts at x 16, so (20, 2) is again its (4, 2); in the strip
// it starts at x 48, so (52, 2) is.
INSTANTIATE_TEST_SUITE_P(
    Sheets, SpritetoolPng,
    ::testing::Values(
        pngcase{"ScaledGridCoversWholeSquaresAndPaintsSmallBlockAsTheEditor",
                {"--scale", "2"},
                64,
                256,
                {{0, 0, 9},
                 {1, 1, 9},
                 {1, 2, 6},
                 {63, 1, 13},
                 {0, 255, 14},
                 {63, 255, 11},
                 {9, 100, 12},
                 {10, 100, 0},
                 {9, 102, 0},
                 {0, 96, 1}}},
        pngcase{"ObjectsPutThePickedObjectsSideBySideInTheirOrder",
                {"--objects", "8,3"},
                32,
                16,
                {{15, 0, 13}, {16, 0, 1}, {20, 2, 12}, {21, 2, 0}, {16, 3, 0}, {0, 0, 0}}},
        pngcase{"StripPutsObjectEightAfterSeven",
                {"--layout", "strip"},
                256,
                16,
                {{0, 1, 6}, {143, 0, 13}, {112, 15, 14}, {255, 15, 11}, {52, 2, 12}, {53, 2, 0}}}),
    casename<pngcase>);

// ---- The C header ---------------------------------------------------------------

struct language {
    const char *name;
    const char *flags;
};

class SpritetoolHeader : public SpritetoolTest, public ::testing::WithParamInterface<language> {};

// The header from '--format c' is compiled by CXX_COMPILER in the case's language with warnings as
// errors, and the program writes the array it declares to bytes.out, which must equal the object
// file. The program fails unless sizeof objects is 2144, so the header must give the array its
// full size.
TEST_P(SpritetoolHeader, CompilesToTheFilesBytes) {
    const bytes objects = oddobjects();
    put(objectfilename, objects);
    ASSERT_EQ(run({"export", "-o", "objects.h", "--format", "c"}).status, 0);
    std::string program = "#include <stdio.h>\n"
                          "#include \"objects.h\"\n"
                          "int main(void) {\n"
                          "    return fwrite(objects, 1, sizeof objects, stdout) == 2144 ? 0 : 1;\n"
                          "}\n";
    put("main.c", bytes(program.begin(), program.end()));
    // CXX_COMPILER is joined to the neighbouring literals, so it must expand to a string literal;
    // work is quoted for the shell, and the commands run inside it so main.c and objects.h are
    // found by name.
    std::string compile = "cd '" + work + "' && " CXX_COMPILER " " + GetParam().flags +
                          " -Wall -Wextra -Werror -o main main.c && ./main > bytes.out";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    EXPECT_EQ(get("bytes.out"), objects);
}

INSTANTIATE_TEST_SUITE_P(Languages, SpritetoolHeader,
                         ::testing::Values(language{"PlainC89", "-x c -std=c89 -pedantic-errors"},
                                           language{"Cxx17", "-x c++ -std=c++17 -pedantic-errors"}),
                         casename<language>);

// ---- show -------------------------------------------------------------------------

constexpr const char *smallobjecthex = "object 3\n"
                                       "1000000000000000\n"
                                       "0000000000000000\n"
                                       "0000c00000000000\n"
                                       "0000000000000000\n0000000000000000\n0000000000000000\n"
                                       "0000000000000000\n0000000000000000\n0000000000000000\n"
                                       "0000000000000000\n0000000000000000\n0000000000000000\n"
                                       "0000000000000000\n0000000000000000\n0000000000000000\n"
                                       "0000000000000000\n"
                                       "object 4\n";

// Object 0's first cell: pixel (0, 0) colour 9 over pixel (0, 1) colour 6, brown.
constexpr const char *firstcell = "object 3\n"
                                  "\x1b[38;2;85;85;255m\x1b[48;2;170;85;0m\xE2\x96\x80"
                                  "\x1b[38;2;0;0;0m\x1b[48;2;0;0;0m\xE2\x96\x80";

// terminal picks runonterminal at 80 columns over a plain run; nocolor is handed to runonterminal
// as its first environment value; colour says whether escape sequences may appear at all; expected
// must occur somewhere in the output.
struct showcase {
    const char *name;
    bool terminal;
    const char *nocolor;
    bool colour;
    const char *expected;
};

class SpritetoolShow : public SpritetoolTest, public ::testing::WithParamInterface<showcase> {};

TEST_P(SpritetoolShow, PaintsObjectsAsTheEditorDoes) {
    put(objectfilename, oddobjects());
    runresult result =
        GetParam().terminal ? runonterminal({"show"}, {GetParam().nocolor}, 80) : run({"show"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(GetParam().expected), std::string::npos) << result.out;
    size_t linestart = 0;
    // Every line that ends in a newline is examined; text after the last newline is not.
    for (size_t end; (end = result.out.find('\n', linestart)) != std::string::npos;
         linestart = end + 1) {
        std::string line = result.out.substr(linestart, end - linestart);
        // Lines without an escape, such as headings, are allowed in either mode.
        if (line.find('\x1b') == std::string::npos)
            continue;
        EXPECT_TRUE(GetParam().colour) << "escape in plain output: " << line;
        // A coloured line must end with the four-byte reset sequence, so its colour does not carry
        // into what follows.
        EXPECT_EQ(line.substr(line.size() - 4), "\x1b[0m") << "colour not reset: " << line;
    }
}

// Only a terminal gets colour; there an empty NoColor value still colours while "1" falls back to
// hex.
INSTANTIATE_TEST_SUITE_P(
    Modes, SpritetoolShow,
    ::testing::Values(showcase{"PipeGetsHexWithSmallBlockPaddedWithColourZero", false, nullptr,
                               false, smallobjecthex},
                      showcase{"TerminalGetsTrueColourHalfBlocks", true, nullptr, true, firstcell},
                      showcase{"EmptyNoColorStillColours", true, "", true, firstcell},
                      showcase{"NoColorOnTerminalGetsHex", true, "1", false, smallobjecthex}),
    casename<showcase>);

// The columns a line takes: escape sequences take none, and each UTF-8
// character one.
size_t visiblewidth(const std::string &line) {
    // Escape sequences are skipped up to their closing 'm'; every other byte counts unless it is a
    // UTF-8 continuation byte of the form 10xxxxxx, so the three bytes E2 96 80 of a half block
    // count as one column.
    size_t width = 0;
    for (size_t at = 0; at < line.size(); at++) {
        if (line[at] == '\x1b')
            at = line.find('m', at);
        else if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80)
            width++;
    }
    return width;
}

struct widthcase {
    const char *name;
    unsigned short terminalcolumns; // 0: the terminal tells no size
    const char *columns;            // COLUMNS, or nullptr
    // perrow is how many objects every heading line must hold, except a shorter last band.
    int perrow;
};

class SpritetoolShowWidth : public SpritetoolTest,
                            public ::testing::WithParamInterface<widthcase> {};

TEST_P(SpritetoolShowWidth, FitsAsManyObjectsPerRowAsTheWidthHolds) {
    put(objectfilename, oddobjects());
    runresult result =
        runonterminal({"show"}, {nullptr, GetParam().columns}, GetParam().terminalcolumns);
    EXPECT_EQ(result.status, 0);
    const int perrow = GetParam().perrow;
    // A band of perrow objects takes 16 columns each plus a 2-column gap between neighbours: 4
    // gives 64 + 6 = 70 and 5 gives 80 + 8 = 88, so 100 columns fit 5 but not 6, whose 106 is too
    // wide.
    const size_t widest = size_t(16 * perrow + 2 * (perrow - 1));
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(result.out.substr(start, end - start));
    int next = 0; // the object the next heading should start with
    for (const std::string &line : lines) {
        EXPECT_LE(visiblewidth(line), widest) << line;
        // Only heading lines, those starting 'object ', are counted; pixel lines are held to the
        // width alone.
        if (line.rfind("object ", 0) != 0)
            continue;
        int labels = 0;
        // The search resumes one byte past each match so the same label is not counted twice.
        for (size_t at = 0; (at = line.find("object ", at)) != std::string::npos; at++)
            labels++;
        // The first label of a heading, cut at the space after its number, must be the next object
        // not yet headed.
        EXPECT_EQ(line.substr(0, line.find(' ', 7)), "object " + std::to_string(next)) << line;
        // Each band is full except the last: with 5 per row the bands hold 5, 5, 5 and 1.
        EXPECT_EQ(labels, std::min(perrow, 16 - next)) << line;
        next += labels;
    }
    // All sixteen objects must have been headed exactly once, in order.
    EXPECT_EQ(next, 16) << result.out;
}

// A nonzero terminal width wins over COLUMNS, so 100 with COLUMNS 40 still fits 5; with no
// terminal size COLUMNS 52 fits exactly 3, 48 + 4, and a missing or non-numeric value leaves 80,
// which fits 4. A width of 10 still shows one object per band.
INSTANTIATE_TEST_SUITE_P(
    Widths, SpritetoolShowWidth,
    ::testing::Values(widthcase{"TooNarrowForOneStillShowsOne", 10, nullptr, 1},
                      widthcase{"ThirtyThreeColumnsFitOnlyOne", 33, nullptr, 1},
                      widthcase{"ThirtyFourColumnsFitTwoWithTheirGap", 34, nullptr, 2},
                      widthcase{"EightyColumnsFitFour", 80, nullptr, 4},
                      widthcase{"HundredColumnsFitFiveLeavingOneInTheLastBand", 100, nullptr, 5},
                      widthcase{"WideTerminalFitsAllSixteen", 300, nullptr, 16},
                      widthcase{"TerminalSizeOutranksColumns", 100, "40", 5},
                      widthcase{"NoSizeFromTheTerminalTakesColumns", 0, "52", 3},
                      widthcase{"NoSizeAndNoColumnsIsEighty", 0, nullptr, 4},
                      widthcase{"ColumnsThatIsNoNumberIsIgnored", 0, "wide", 4}),
    casename<widthcase>);

// ---- check, and files every command refuses ---------------------------------------

// Each command that reads the object file refuses it as the editor does, with
// the same reason, and leaves it as it was.
TEST_F(SpritetoolTest, EveryCommandRefusesWhatTheEditorRefuses) {
    // The three readers and the header export must each refuse every bad file.
    const std::vector<std::vector<std::string>> commands = {
        {"check"},
        {"show"},
        {"export", "-o", "out.png"},
        {"export", "-o", "out.h", "--format", "c"}};
    // Every pairing of bad file and command starts from a fresh work directory, so nothing left by
    // an earlier run counts.
    for (const badobjectfile &bad : badobjectfiles) {
        for (const std::vector<std::string> &command : commands) {
            SCOPED_TRACE(std::string(bad.name) + ", " + command[0]);
            fs::remove_all(work);
            ASSERT_TRUE(fs::create_directory(work));
            ASSERT_EQ(makebadobjectfile(bad, at(objectfilename)), "");
            runresult result = run(command);
            EXPECT_EQ(result.status, 1);
            // A refusal prints nothing to standard output and one line naming OBJECTS.DAT and the
            // reason to standard error.
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, std::string("spritetool: OBJECTS.DAT: ") + bad.reason + "\n");
            // The bad file is left as it was made, and no output file such as out.png or out.h
            // appears beside it.
            EXPECT_EQ(badobjectfilechange(bad, at(objectfilename)), "");
            EXPECT_EQ(listing(), std::vector<std::string>{objectfilename});
        }
    }
}

// Writes word into object objnum's block at offset as two bytes, low byte first: 256 becomes 0x00
// then 0x01. The check cases put the width word at offset 0 and the height word at offset 2.
bytes withword(bytes objects, int objnum, size_t offset, unsigned word) {
    blockof(objects, objnum)[offset] = byte(word & 0xFF);
    blockof(objects, objnum)[offset + 1] = byte(word >> 8);
    return objects;
}

// make is a function, so each case builds its file afresh; the capture-less lambdas below convert
// to it.
struct checkcase {
    const char *name;
    bytes (*make)();
    int status;
    const char *out;
    const char *err;
};

class SpritetoolCheck : public SpritetoolTest, public ::testing::WithParamInterface<checkcase> {};

TEST_P(SpritetoolCheck, ReportsWhatTheEditorWouldRefuse) {
    put(objectfilename, GetParam().make());
    runresult result = run({"check"});
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err);
}

// The last case shows a block under 16 x 16 is allowed: check exits 0 and only notes its size on
// standard output.
INSTANTIATE_TEST_SUITE_P(
    Files, SpritetoolCheck,
    ::testing::Values(
        checkcase{"EachProblemOnItsOwnLine",
                  [] {
                      // Block 2's width 16 and block 9's height 256 are both above 15, and the
                      // extra byte makes 2145; the expected errors give the size first, then the
                      // blocks in order.
                      bytes objects = withword(withword(blankobjects(), 2, 0, 16), 9, 2, 256);
                      objects.push_back(0);
                      return objects;
                  },
                  1, "",
                  "spritetool: OBJECTS.DAT: 2145 bytes, expected 2144 (16 blocks of 134)\n"
                  "spritetool: OBJECTS.DAT: block 2 has width word 16, at most 15\n"
                  "spritetool: OBJECTS.DAT: block 9 has height word 256, at most 15\n"},
        checkcase{"BothWordsOfOneBlockEachOnTheirOwnLine",
                  [] { return withword(withword(blankobjects(), 4, 0, 16), 4, 2, 20); }, 1, "",
                  "spritetool: OBJECTS.DAT: block 4 has width word 16, at most 15\n"
                  "spritetool: OBJECTS.DAT: block 4 has height word 20, at most 15\n"},
        checkcase{"ShortFileStillHasEachHeaderItHoldsChecked",
                  [] {
                      // Block 7 starts at 7 * 134 = 938, so its header ends at 942 within the 1000
                      // bytes kept, while block 8, starting at 1072, is cut off entirely; only
                      // block 7's bad width is then reported.
                      bytes objects = withword(blankobjects(), 7, 0, 20);
                      objects.resize(1000); // block 7's header ends at byte 942
                      return objects;
                  },
                  1, "",
                  "spritetool: OBJECTS.DAT: 1000 bytes, expected 2144 (16 blocks of 134)\n"
                  "spritetool: OBJECTS.DAT: block 7 has width word 20, at most 15\n"},
        checkcase{"SmallerBlockIsNotedNotRefused", oddobjects, 0,
                  "ok: 16 objects (block 3 is 5 x 3)\n", ""}),
    casename<checkcase>);

// ---- The command line ---------------------------------------------------------------

struct misusecase {
    const char *name;
    std::vector<std::string> args;
    const char *err; // then a usage line
};

class SpritetoolMisuse : public SpritetoolTest, public ::testing::WithParamInterface<misusecase> {};

TEST_P(SpritetoolMisuse, IsStatusTwoWithTheProblemAndAUsageLine) {
    put(objectfilename, blankobjects());
    runresult result = run(GetParam().args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    std::string err = std::string(GetParam().err) + "usage: spritetool ";
    // The error must start with the case's problem line followed directly by the usage line, and
    // hold no third line.
    EXPECT_EQ(result.err.rfind(err, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    // A rejected command line writes no file.
    EXPECT_EQ(listing(), std::vector<std::string>{objectfilename});
}

// Each case breaks one rule: a missing or unknown command, an option of another command, or a
// value outside what the option takes, down to a trailing comma in --objects and a keyword given
// as --name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SpritetoolMisuse,
    ::testing::Values(
        misusecase{"NoCommand", {}, "spritetool: no command given\n"},
        misusecase{"UnknownCommand", {"paint"}, "spritetool: unknown command 'paint'\n"},
        misusecase{"OptionOfAnotherCommand",
                   {"show", "--scale", "2"},
                   "spritetool: unknown option '--scale' for show\n"},
        misusecase{"ExportWithoutOutput",
                   {"export"},
                   "spritetool: export needs -o and the file to write\n"},
        misusecase{"ScaleZero",
                   {"export", "-o", "x.png", "--scale", "0"},
                   "spritetool: --scale takes a whole number from 1 to 32, not '0'\n"},
        misusecase{"ScaleAboveLimit",
                   {"export", "-o", "x.png", "--scale=33"},
                   "spritetool: --scale takes a whole number from 1 to 32, not '33'\n"},
        misusecase{"SampleOfAnUnknownKind",
                   {"import", "in.png", "-o", "x.dat", "--sample", "middle"},
                   "spritetool: --sample takes all or centre, not 'middle'\n"},
        misusecase{"ObjectListEndingInAComma",
                   {"export", "-o", "x.bin", "--objects", "0-3,"},
                   "spritetool: --objects takes object numbers 0 to 15 and ranges, as 0-3,8, "
                   "not '0-3,'\n"},
        misusecase{"ObjectListPastFifteen",
                   {"export", "-o", "x.bin", "--objects", "14-16"},
                   "spritetool: --objects takes object numbers 0 to 15 and ranges, as 0-3,8, "
                   "not '14-16'\n"},
        misusecase{"PixelsOfAnUnknownLayout",
                   {"export", "-o", "x.bin", "--pixels", "chunky2"},
                   "spritetool: --pixels takes planar, chunky4 or chunky8, not 'chunky2'\n"},
        misusecase{"NameThatIsNoIdentifier",
                   {"export", "-o", "x.h", "--name", "2fast"},
                   "spritetool: --name takes a C identifier, not '2fast'\n"},
        misusecase{"NameReservedToTheCompiler",
                   {"export", "-o", "x.h", "--name", "_Sprites"},
                   "spritetool: --name '_Sprites' is reserved to the compiler\n"},
        misusecase{"NameThatIsAKeyword",
                   {"export", "-o", "x.h", "--name", "class"},
                   "spritetool: --name 'class' is a keyword of C or C++\n"},
        misusecase{"FpsAboveFifty",
                   {"show", "--animate", "0-1", "--fps", "51"},
                   "spritetool: --fps takes a whole number from 1 to 50, not '51'\n"},
        misusecase{"TileAndAnimateTogether",
                   {"show", "--animate", "0-1", "--tile", "3"},
                   "spritetool: give one of --tile and --animate\n"},
        misusecase{"PaletteTakesNoObjectFile",
                   {"palette", "OBJECTS.DAT", "-o", "x.gpl"},
                   "spritetool: palette takes no file, given 'OBJECTS.DAT'\n"}),
    casename<misusecase>);

struct answercase {
    const char *name;
    std::vector<std::string> args;
    const char *out; // standard output starts with this
};

class SpritetoolAnswers : public SpritetoolTest,
                          public ::testing::WithParamInterface<answercase> {};

// Version and help go to standard output with nothing on standard error and write no file; only
// the start of the output is compared.
TEST_P(SpritetoolAnswers, GoToStandardOutputWithStatusZero) {
    put(objectfilename, blankobjects());
    runresult result = run(GetParam().args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind(GetParam().out, 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(listing(), std::vector<std::string>{objectfilename});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SpritetoolAnswers,
    ::testing::Values(
        answercase{"Version", {"--version"}, "spritetool 1.0.0\n"},
        answercase{"ToolHelp", {"--help"}, "usage: spritetool COMMAND [ARGS]\n"},
        answercase{"CommandHelp", {"import", "--help"}, "usage: spritetool import IN.png -o FILE"}),
    casename<answercase>);

} // namespace
