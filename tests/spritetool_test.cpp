// spritetool run as a user runs it, in a fresh directory per test. Its files
// are read back byte for byte; its PNGs are decoded here with libpng.
#include <gtest/gtest.h>

#include "badobjectfiles.h"
#include "tempdir.h"
#include "testfiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"

namespace {

namespace fs = std::filesystem;

// Test cases print as their names, in gtest's output and in CTest's.
template <typename Case> auto operator<<(std::ostream &os, const Case &c) -> decltype(c.name, os) {
    return os << c.name;
}

constexpr int side = objectside;

// ---- Object files, drawn with the shared block codec ------------------------

byte *blockof(bytes &objects, int objnum) {
    return objects.data() + objnum * objectblocksize;
}

bytes blankobjects() {
    bytes objects(objectfilesize, 0);
    for (int objnum = 0; objnum < objectcount; objnum++)
        setblockheader(blockof(objects, objnum), side, side);
    return objects;
}

// Every colour in every object, placed differently in each, with odd trailing
// bytes: a misplaced object or pixel changes some byte.
bytes colourfulobjects() {
    bytes objects = blankobjects();
    for (int objnum = 0; objnum < objectcount; objnum++) {
        byte *block = blockof(objects, objnum);
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++)
                setblockpixel(block, side, x, y, byte((x * 3 + y * 5 + objnum * 7) % colourcount));
        }
        block[objectblocksize - 2] = 0xA5;
        block[objectblocksize - 1] = 0x5A;
    }
    return objects;
}

struct marked {
    int objnum, x, y;
    byte colour;
};

// A few pixels near corners, and object 3 a 5 x 3 block followed by 0xFF
// filler that must never be painted.
constexpr marked oddmarks[] = {
    {0, 0, 0, 9}, {0, 0, 1, 6}, {7, 0, 15, 14}, {8, 15, 0, 13}, {15, 15, 15, 11}};
constexpr int smallobject = 3, smallwidth = 5, smallheight = 3;

bytes oddobjects() {
    bytes objects = blankobjects();
    for (const marked &mark : oddmarks)
        setblockpixel(blockof(objects, mark.objnum), side, mark.x, mark.y, mark.colour);
    byte *small = blockof(objects, smallobject);
    std::fill(small, small + objectblocksize, 0xFF);
    std::fill(small, small + blocksize(smallwidth, smallheight) - 2, 0);
    setblockheader(small, smallwidth, smallheight);
    setblockpixel(small, smallwidth, 0, 0, 1);
    setblockpixel(small, smallwidth, 4, 2, 12);
    return objects;
}

// ---- PNGs -------------------------------------------------------------------

// width x height RGBA pixels (0xRRGGBBAA), all opaque black unless set.
struct rgbasheet {
    int width, height;
    std::vector<uint32_t> pixels;
    rgbasheet(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0x000000FF) {}
    void set(int x, int y, uint32_t rgba) { pixels[size_t(y) * width + x] = rgba; }
};

bytes encodergba(const rgbasheet &sheet) {
    bytes channels;
    for (uint32_t pixel : sheet.pixels)
        for (int shift = 24; shift >= 0; shift -= 8)
            channels.push_back(byte(pixel >> shift));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = sheet.width;
    image.height = sheet.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, channels.data(), 0, nullptr);
    bytes png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, channels.data(), 0, nullptr);
    png.resize(size);
    return png;
}

// IHDR is always the first chunk, and the transforms hide the stored depth.
constexpr size_t ihdrbitdepth = 24, ihdrcolourtype = 25;

struct pngcontents {
    png_uint_32 width = 0, height = 0;
    std::vector<png_color> palette;
    std::vector<bytes> rows; // one index per byte
};

bool decodepalettepng(const std::string &path, pngcontents *contents) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool decoded = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
        decoded = true;
    }
    if (decoded) {
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        contents->palette.assign(palette, palette + entries);
        contents->width = png_get_image_width(png, info);
        contents->height = png_get_image_height(png, info);
        png_bytepp rows = png_get_rows(png, info);
        for (png_uint_32 y = 0; y < contents->height; y++)
            contents->rows.emplace_back(rows[y], rows[y] + contents->width);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return decoded;
}

// ---- Running the tool --------------------------------------------------------

struct runresult {
    int status = -1;
    std::string out, err;
};

// A run that outlives this is killed: a hang fails the test in seconds.
constexpr unsigned runseconds = 5;

[[noreturn]] void exectool(const std::string &dir, const std::vector<std::string> &args,
                           const char *nocolor) {
    std::vector<char *> argv{const_cast<char *>(SPRITETOOL_PATH)};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    if (nocolor != nullptr)
        setenv("NO_COLOR", nocolor, 1);
    else
        unsetenv("NO_COLOR");
    // The alarm outlives exec, and its default action ends the tool.
    alarm(runseconds);
    if (chdir(dir.c_str()) == 0)
        execv(argv[0], argv.data());
    _exit(127);
}

// The tool's exit status, or -1 when a signal (the alarm) ended it.
int waitstatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "spritetool ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpritetoolTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::create_directory(work)); }

    std::string at(const std::string &name) const { return work + "/" + name; }

    void put(const std::string &name, const bytes &data) const { writebytes(at(name), data); }
    bytes get(const std::string &name) const { return readbytes(at(name)); }
    std::vector<std::string> listing() const { return directoryentries(work); }

    // Standard output and error go to files outside the working directory.
    runresult run(const std::vector<std::string> &args) const {
        std::string outpath = root / "stdout", errpath = root / "stderr";
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
                _exit(127);
            exectool(work, args, nullptr);
        }
        runresult result;
        result.status = waitstatus(pid);
        result.out = readtext(outpath);
        result.err = readtext(errpath);
        return result;
    }

    // Standard output and error are a terminal; line ends come back as "\n".
    runresult runonterminal(const std::vector<std::string> &args, const char *nocolor) const {
        int terminal = -1;
        pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0)
            exectool(work, args, nocolor);
        runresult result;
        char chunk[4096];
        ssize_t got;
        while ((got = read(terminal, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
            result.out.append(chunk, size_t(std::max<ssize_t>(got, 0)));
        close(terminal);
        result.out.erase(std::remove(result.out.begin(), result.out.end(), '\r'), result.out.end());
        result.status = waitstatus(pid);
        return result;
    }

    tempdir root{"spritetool"};
    std::string work = root / "work";
};

template <typename Case> std::string casename(const ::testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

// ---- export and import ---------------------------------------------------------

struct roundtripcase {
    const char *name;
    std::vector<std::string> layout;
    std::vector<std::string> scale;
};

class SpritetoolRoundTrip : public SpritetoolTest,
                            public ::testing::WithParamInterface<roundtripcase> {};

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
    for (int objnum = 0; objnum < objectcount; objnum++) {
        size_t start = objnum * objectblocksize;
        bytes kept(original.begin() + start, original.begin() + start + objectblocksize - 2);
        kept.insert(kept.end(), {0, 0});
        EXPECT_EQ(bytes(back.begin() + start, back.begin() + start + objectblocksize), kept)
            << "object " << objnum;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SpritetoolRoundTrip,
    ::testing::Values(roundtripcase{"GridObjectsGoColumnByColumn", {}, {}},
                      roundtripcase{"StripObjectsGoLeftToRight", {"--layout", "strip"}, {}},
                      roundtripcase{"OddScaleIsReadAtCellCentres", {}, {"--scale", "3"}},
                      roundtripcase{
                          "ScaledStripKeepsObjectsApart", {"--layout=strip"}, {"--scale=2"}}),
    casename<roundtripcase>);

struct probe {
    int x, y;
    int colour;
};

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
    EXPECT_EQ(file.at(ihdrbitdepth), 4);
    EXPECT_EQ(file.at(ihdrcolourtype), PNG_COLOR_TYPE_PALETTE);
    const uint32_t editorcolours[colourcount] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    ASSERT_EQ(png.palette.size(), size_t(colourcount));
    for (int i = 0; i < colourcount; i++) {
        png_color entry = png.palette[i];
        EXPECT_EQ(uint32_t(entry.red << 16 | entry.green << 8 | entry.blue), editorcolours[i])
            << "palette entry " << i;
    }
    ASSERT_EQ(png.width, GetParam().width);
    ASSERT_EQ(png.height, GetParam().height);
    for (const probe &each : GetParam().probes)
        EXPECT_EQ(png.rows[each.y][each.x], each.colour)
            << "at (" << each.x << ", " << each.y << ")";
}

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
        pngcase{"StripPutsObjectEightAfterSeven",
                {"--layout", "strip"},
                256,
                16,
                {{0, 1, 6}, {143, 0, 13}, {112, 15, 14}, {255, 15, 11}, {52, 2, 12}, {53, 2, 0}}}),
    casename<pngcase>);

// Images for the import error table.
bytes blacksheet(int width, int height) {
    return encodergba(rgbasheet(width, height));
}
bytes wrongwidth() {
    return blacksheet(33, 128);
}
bytes scaledacrossonly() {
    return blacksheet(64, 128);
}
bytes offpalettepixel() {
    rgbasheet sheet(32, 128);
    sheet.set(3, 7, 0x123456FF);
    return encodergba(sheet);
}
bytes notapng() {
    return oddobjects();
}
bytes truncatedpng() {
    bytes png = blacksheet(32, 128);
    png.resize(png.size() / 2);
    return png;
}
bytes goodsheet() {
    return blacksheet(32, 128);
}

struct importfailure {
    const char *name;
    bytes (*input)();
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
        importfailure{"NotAPng", notapng, false, 1, "spritetool: in.png: not a PNG file\n"},
        importfailure{"TruncatedPng", truncatedpng, false, 1,
                      "spritetool: in.png: bad PNG: file ends early\n"},
        importfailure{"ExistingOutputNeedsForce", goodsheet, true, 1,
                      "spritetool: OBJECTS.DAT: already exists (use --force to replace it)\n"}),
    casename<importfailure>);

TEST_F(SpritetoolTest, ExportWillNotReplaceTheObjectFileItReads) {
    put(objectfilename, colourfulobjects());
    runresult result = run({"export", "-o", objectfilename});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: OBJECTS.DAT: is the object file being exported; choose "
                          "another output\n");
    EXPECT_EQ(get(objectfilename), colourfulobjects());
}

TEST_F(SpritetoolTest, ImportRefusesAnInputThatNeverEnds) {
    runresult result = run({"import", "/dev/zero", "-o", objectfilename});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: /dev/zero: larger than 128 MB\n");
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

// Drawn at twice the size with off-palette cell edges, as a smoothing resize
// leaves them: only the cell centres may be read.
TEST_F(SpritetoolTest, NearestCountsOnlyThePixelsItChanged) {
    put(objectfilename, colourfulobjects());
    constexpr int scale = 2;
    rgbasheet sheet(32 * scale, 128 * scale);
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), 0x123456FF);
    auto setcell = [&](int x, int y, uint32_t rgba) {
        sheet.set(x * scale + 1, y * scale + 1, rgba);
    };
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 32; x++)
            setcell(x, y, 0x000000FF);
    }
    setcell(0, 0, 0x55FF55FF);    // exact colour 10
    setcell(5, 20, 0xA0A0A8FF);   // nearest 7, object 1
    setcell(31, 127, 0xFE5656FF); // nearest 12, object 15
    setcell(10, 3, 0x12345600);   // transparent: colour 0
    put("in.png", encodergba(sheet));

    runresult result = run({"import", "in.png", "-o", objectfilename, "--nearest", "--force"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "spritetool: in.png: --nearest changed 2 pixels\n");
    bytes expected = blankobjects();
    setblockpixel(blockof(expected, 0), side, 0, 0, 10);
    setblockpixel(blockof(expected, 1), side, 5, 4, 7);
    setblockpixel(blockof(expected, 15), side, 15, 15, 12);
    EXPECT_EQ(get(objectfilename), expected);
}

// ---- The C header ---------------------------------------------------------------

struct language {
    const char *name;
    const char *flags;
};

class SpritetoolHeader : public SpritetoolTest, public ::testing::WithParamInterface<language> {};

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
        GetParam().terminal ? runonterminal({"show"}, GetParam().nocolor) : run({"show"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(GetParam().expected), std::string::npos) << result.out;
    size_t linestart = 0;
    for (size_t end; (end = result.out.find('\n', linestart)) != std::string::npos;
         linestart = end + 1) {
        std::string line = result.out.substr(linestart, end - linestart);
        if (line.find('\x1b') == std::string::npos)
            continue;
        EXPECT_TRUE(GetParam().colour) << "escape in plain output: " << line;
        EXPECT_EQ(line.substr(line.size() - 4), "\x1b[0m") << "colour not reset: " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SpritetoolShow,
    ::testing::Values(showcase{"PipeGetsHexWithSmallBlockPaddedWithColourZero", false, nullptr,
                               false, smallobjecthex},
                      showcase{"TerminalGetsTrueColourHalfBlocks", true, nullptr, true, firstcell},
                      showcase{"EmptyNoColorStillColours", true, "", true, firstcell},
                      showcase{"NoColorOnTerminalGetsHex", true, "1", false, smallobjecthex}),
    casename<showcase>);

// ---- check, and files every command refuses ---------------------------------------

// Each command that reads the object file refuses it as the editor does, with
// the same reason, and leaves it as it was.
TEST_F(SpritetoolTest, EveryCommandRefusesWhatTheEditorRefuses) {
    const std::vector<std::vector<std::string>> commands = {
        {"check"},
        {"show"},
        {"export", "-o", "out.png"},
        {"export", "-o", "out.h", "--format", "c"}};
    for (const badobjectfile &bad : badobjectfiles) {
        for (const std::vector<std::string> &command : commands) {
            SCOPED_TRACE(std::string(bad.name) + ", " + command[0]);
            fs::remove_all(work);
            ASSERT_TRUE(fs::create_directory(work));
            ASSERT_EQ(makebadobjectfile(bad, at(objectfilename)), "");
            runresult result = run(command);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, std::string("spritetool: OBJECTS.DAT: ") + bad.reason + "\n");
            EXPECT_EQ(badobjectfilechange(bad, at(objectfilename)), "");
            EXPECT_EQ(listing(), std::vector<std::string>{objectfilename});
        }
    }
}

bytes withword(bytes objects, int objnum, size_t offset, unsigned word) {
    blockof(objects, objnum)[offset] = byte(word & 0xFF);
    blockof(objects, objnum)[offset + 1] = byte(word >> 8);
    return objects;
}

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

INSTANTIATE_TEST_SUITE_P(
    Files, SpritetoolCheck,
    ::testing::Values(
        checkcase{"EachProblemOnItsOwnLine",
                  [] {
                      bytes objects = withword(withword(blankobjects(), 2, 0, 16), 9, 2, 256);
                      objects.push_back(0);
                      return objects;
                  },
                  1, "",
                  "spritetool: OBJECTS.DAT: 2145 bytes, expected 2144 (16 blocks of 134)\n"
                  "spritetool: OBJECTS.DAT: block 2 has width word 16, at most 15\n"
                  "spritetool: OBJECTS.DAT: block 9 has height word 256, at most 15\n"},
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
    EXPECT_EQ(result.err.rfind(err, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_EQ(listing(), std::vector<std::string>{objectfilename});
}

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
                   "spritetool: --scale takes a whole number from 1 to 32, not '33'\n"}),
    casename<misusecase>);

struct answercase {
    const char *name;
    std::vector<std::string> args;
    const char *out; // standard output starts with this
};

class SpritetoolAnswers : public SpritetoolTest,
                          public ::testing::WithParamInterface<answercase> {};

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
