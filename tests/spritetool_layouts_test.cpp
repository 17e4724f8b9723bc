// spritetool's outputs for engines: every pixel layout of a raw binary file
// against bytes written out by hand, headers with masks drawn over a
// background by a C program of their own, and exports of an editor's
// unsaved edits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "spritetoolrun.h"

namespace {

// Object 2: (0, 0) colour 1, (1, 0) colour 10, (3, 1) colour 5, (15, 15)
// colour 15. Object 3: a 5 x 3 block, (0, 0) colour 1 and (4, 2) colour 12,
// then 0xFF filler. Object 1: a 16 x 16 block with (2, 0) colour 9 and
// trailing bytes 0xA5 0x5A. Everything else is colour 0.
constexpr marked layoutmarks[] = {
    {2, 0, 0, 1}, {2, 1, 0, 10}, {2, 3, 1, 5}, {2, 15, 15, 15}, {1, 2, 0, 9}};

// Builds the object file every test here starts from. A blank file is made first, object 3 gets
// its small block next, and then the marks are painted over all of it. Each block begins with a
// 4-byte header. A 16 x 16 block then holds 16 rows of 4 planes of 2 bytes, 128 bytes, so its
// pixels end at offset 131.
bytes layoutobjects() {
    bytes objects = blankobjects();
    putsmallblock(objects, 3);
    for (const marked &mark : layoutmarks)
        setblockpixel(blockof(objects, mark.objnum), objectside, mark.x, mark.y, mark.colour);
    // Offsets 132 and 133 lie past the last pixel row of object 1's 16 x 16 block. The planar case
    // therefore shows that bytes no pixel owns are still copied out, and the chunky cases show
    // that they are dropped.
    blockof(objects, 1)[132] = 0xA5;
    blockof(objects, 1)[133] = 0x5A;
    return objects;
}

// size bytes, zero but for those listed.
bytes sparse(size_t size, const std::map<size_t, byte> &set) {
    // A std::map key can appear only once, so each offset is set at most once, and every offset
    // not listed stays 0.
    bytes data(size, 0);
    for (const auto &each : set)
        data[each.first] = each.second;
    return data;
}

// The parts are joined in the order given. The expected output of a multi-object export is the
// layout of each object, one after another, in the order the objects were listed.
bytes concat(const std::vector<bytes> &parts) {
    bytes all;
    for (const bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Object 2 as stored: row 0's planes 3, 2, 1, 0 at 4, 6, 8, 10 (colour 10 is
// planes 3 and 1 of pixel 1, bit 6; colour 1 is plane 0 of pixel 0, bit 7),
// row 1 at 12 (colour 5 is planes 2 and 0 of pixel 3, bit 4), row 15 at 124.
const bytes planar2 = sparse(134, {{0, 0x0F},
                                   {2, 0x0F},
                                   {4, 0x40},
                                   {8, 0x40},
                                   {10, 0x80},
                                   {14, 0x10},
                                   {18, 0x10},
                                   {125, 0x01},
                                   {127, 0x01},
                                   {129, 0x01},
                                   {131, 0x01}});
// Object 1 stored as a planar block. The header bytes 0x0F at offsets 0 and 2 are width - 1 and
// height - 1 for 16 x 16. Colour 9 is binary 1001, planes 3 and 0 of pixel 2, which is bit 5
// (0x20). So 0x20 goes at offset 4 (plane 3 of row 0) and at offset 10 (plane 0), and the two
// trailing bytes follow.
const bytes planar1 =
    sparse(134, {{0, 0x0F}, {2, 0x0F}, {4, 0x20}, {10, 0x20}, {132, 0xA5}, {133, 0x5A}});
// Chunky4 of object 2 has no header: 16 rows of 8 bytes, two pixels a byte. Pixels 0 and 1 of row
// 0, colours 1 and 10, give 0x1A at byte 0. Pixel (3, 1) is odd, so colour 5 is the low nibble of
// byte 8 + 3 / 2 = 9. Pixel (15, 15) is the low nibble of byte 127.
const bytes chunky4of2 = sparse(128, {{0, 0x1A}, {9, 0x05}, {127, 0x0F}});
// Chunky8 uses 16 bytes a row. Pixel (3, 1) sits at 16 + 3 = 19, and pixel (15, 15) at 15 * 16 +
// 15 = 255.
const bytes chunky8of2 = sparse(256, {{0, 0x01}, {1, 0x0A}, {19, 0x05}, {255, 0x0F}});
// The 5 x 3 block painted: the filler past its 3 rows is never a pixel.
const bytes chunky4of3 = sparse(128, {{0, 0x10}, {18, 0xC0}});
// Object 1 has only colour 9 at (2, 0), which is byte 2. Its trailing 0xA5 0x5A do not appear,
// because the chunky layouts hold pixels only.
const bytes chunky8of1 = sparse(256, {{2, 0x09}});

// One row of the table. The name becomes the test's name through casename. The args are appended
// after "export -o out.bin", and expected is the whole file that must be written.
struct layoutcase {
    const char *name;
    std::vector<std::string> args;
    bytes expected;
};

class SpritetoolBinary : public SpritetoolTest, public ::testing::WithParamInterface<layoutcase> {};

// Every row exports the same object file to out.bin, and only the extra arguments differ. With no
// --format given, the .bin name selects the binary output.
TEST_P(SpritetoolBinary, WritesEachLayoutByteForByte) {
    put(objectfilename, layoutobjects());
    std::vector<std::string> args{"export", "-o", "out.bin"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    runresult result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    bytes written = get("out.bin");
    // The size is checked on its own, so that a short or long file is reported even when it shares
    // its first bytes with the expected data.
    EXPECT_EQ(written.size(), GetParam().expected.size());
    EXPECT_EQ(firstbytedifference(written, GetParam().expected), "");
}

// A row with no --objects and no --pixels must reproduce the object file unchanged, because planar
// is the block as stored. In "2-1,2" the range running down yields 2 and then 1, and the repeated
// 2 is written again rather than merged.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SpritetoolBinary,
    ::testing::Values(
        layoutcase{"PlanarIsTheBlockAsStoredTrailingBytesIncluded",
                   {"--objects", "1-2"},
                   concat({planar1, planar2})},
        layoutcase{"PlanarOfAllObjectsIsTheFileItself", {}, layoutobjects()},
        layoutcase{"Chunky4PutsTheLeftPixelInTheHighNibble",
                   {"--pixels", "chunky4", "--objects", "2"},
                   chunky4of2},
        layoutcase{"Chunky8IsOnePixelAByte", {"--pixels=chunky8", "--objects", "2"}, chunky8of2},
        layoutcase{"ChunkyPaintsASmallBlockAndNeverItsFiller",
                   {"--pixels", "chunky4", "--objects", "3"},
                   chunky4of3},
        layoutcase{"ListOrderAndARangeRunningDownAreKept",
                   {"--pixels", "chunky8", "--objects", "2-1,2"},
                   concat({chunky8of2, chunky8of1, chunky8of2})},
        layoutcase{"FormatBinForAnyName",
                   {"--format", "bin", "--pixels", "chunky4", "--objects", "3,2"},
                   concat({chunky4of3, chunky4of2})}),
    casename<layoutcase>);

// ---- Headers with masks, drawn by a program of their own ------------------------

// A 40 x 20 background of colours (x + 3y) % 16, sprites drawn on it with an
// AND/OR blit of each layout, then printed as hex digits a row.
constexpr const char *drawprogram = R"(#include <stdio.h>
#include "hero.h"
#include "tiles.h"
#include "chunk.h"

#define W 40
#define H 20
static unsigned char screen[H][W];

/* The block layout: width - 1 and height - 1, then per row planes 3 to 0. */
static int blockpixel(const unsigned char *b, int x, int y) {
    int w = b[0] + 256 * b[1] + 1, rowbytes = (w + 7) / 8, c = 0, plane;
    for (plane = 0; plane < 4; plane++)
        c = c * 2 + ((b[4 + (y * 4 + plane) * rowbytes + x / 8] >> (7 - x % 8)) & 1);
    return c;
}

static void planarblit(int left, int top, const unsigned char *b, int and_not_or) {
    int w = b[0] + 256 * b[1] + 1, h = b[2] + 256 * b[3] + 1, x, y;
    for (y = 0; y < h; y++)
        for (x = 0; x < w; x++) {
            if (and_not_or)
                screen[top + y][left + x] &= blockpixel(b, x, y);
            else
                screen[top + y][left + x] |= blockpixel(b, x, y);
        }
}

static int chunkypixel(const unsigned char *c, int x, int y) {
    return x % 2 ? c[y * 8 + x / 2] & 15 : c[y * 8 + x / 2] >> 4;
}

static void chunkyblit(int left, int top, const unsigned char *mask, const unsigned char *c) {
    int x, y;
    for (y = 0; y < 16; y++)
        for (x = 0; x < 16; x++)
            screen[top + y][left + x] =
                (screen[top + y][left + x] & chunkypixel(mask, x, y)) | chunkypixel(c, x, y);
}

int main(void) {
    int x, y;
    for (y = 0; y < H; y++)
        for (x = 0; x < W; x++)
            screen[y][x] = (x + 3 * y) % 16;
    planarblit(1, 2, hero_mask[0], 1);
    planarblit(1, 2, hero[0], 0);
    planarblit(30, 15, hero_mask[1], 1);
    planarblit(30, 15, hero[1], 0);
    planarblit(20, 0, tiles_mask[1], 1);
    planarblit(20, 0, tiles[1], 0);
    chunkyblit(22, 3, chunk_mask[0], chunk[0]);
    for (y = 0; y < H; y++) {
        for (x = 0; x < W; x++)
            putchar("0123456789abcdef"[screen[y][x]]);
        putchar('\n');
    }
    return sizeof hero / sizeof hero[0] == 2 && sizeof tiles / sizeof tiles[0] == 16 ? 0 : 1;
}
)";

// The expected screen, from the marks alone: a sprite's colour 0 shows the
// background, its other colours replace it.
std::string expectedscreen() {
    // Builds the same 40 x 20 hex screen as the C program. The background digit is (x + 3y) % 16,
    // so (2, 1) is '5'. Only each sprite's nonzero marks then overwrite it. That matches the blits
    // only if each mask is 0xF under colour 0 and 0 under every other colour.
    constexpr int width = 40, height = 20;
    std::vector<std::string> rows(height, std::string(width, ' '));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            rows[y][x] = "0123456789abcdef"[(x + 3 * y) % 16];
    auto draw = [&](int left, int top, int objnum) {
        for (const marked &mark : layoutmarks)
            if (mark.objnum == objnum)
                rows[top + mark.y][left + mark.x] = "0123456789abcdef"[mark.colour];
    };
    // hero[0] is object 2 at (1, 2). It reaches column 16 and row 17, inside the screen.
    draw(1, 2, 2);
    // Object 3, the 5 x 3 block, reaches only to column 34 and row 17.
    rows[15][30] = '1';
    // Object 3's pixel (4, 2), colour 12, lands at (30 + 4, 15 + 2). Its filler bytes must not
    // draw anything past the 5 x 3 block.
    rows[17][34] = 'c';
    // tiles holds every object, so tiles[1] is object 1, drawn at (20, 0). Its only colour, 9,
    // lands at (22, 0).
    draw(20, 0, 1);
    // chunk[0] is object 2 in chunky4, drawn last at (22, 3). It overlaps object 1's area, but
    // object 1 has no nonzero pixel in rows 3 to 15, so the drawing order changes nothing here.
    draw(22, 3, 2);
    std::string text;
    for (const std::string &row : rows)
        text += row + "\n";
    return text;
}

class SpritetoolMaskedHeaders : public SpritetoolTest,
                                public ::testing::WithParamInterface<const char *> {};

// Three headers are exported, and the draw program includes all three. Compiling with -Werror and
// the given standard checks that the generated headers build warning-free. Running the program
// checks their bytes by what it draws.
TEST_P(SpritetoolMaskedHeaders, DrawObjectsOverABackgroundWithColourZeroClear) {
    put(objectfilename, layoutobjects());
    // hero holds objects 2 and 3 in that order. tiles holds all objects. chunk holds object 2
    // alone in chunky4. The indices the program uses depend on these lists.
    const std::vector<std::vector<std::string>> exports = {
        {"export", "-o", "hero.h", "--name", "hero", "--mask", "--objects", "2,3"},
        {"export", "-o", "tiles.h", "--name", "tiles", "--mask"},
        {"export", "-o", "chunk.h", "--name", "chunk", "--mask", "--pixels", "chunky4", "--objects",
         "2"}};
    for (const std::vector<std::string> &args : exports)
        ASSERT_EQ(run(args).status, 0) << args[2];
    // Only the characters of the program are written, not the string's terminating NUL.
    put("main.c", bytes(drawprogram, drawprogram + std::string(drawprogram).size()));
    // CXX_COMPILER is a string literal joined to the one before it at compile time. The working
    // directory is single-quoted for the shell.
    std::string compile = "cd '" + work + "' && " CXX_COMPILER " " + GetParam() +
                          " -Wall -Wextra -Werror -o main main.c && ./main > screen.txt";
    // std::system gives 0 only if the compile succeeded and main returned 0. main returns 0 only
    // when hero has two blocks and tiles has sixteen.
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    EXPECT_EQ(readtext(at("screen.txt")), expectedscreen());
}

INSTANTIATE_TEST_SUITE_P(Languages, SpritetoolMaskedHeaders,
                         ::testing::Values("-x c -std=c89 -pedantic-errors",
                                           "-x c++ -std=c++17 -pedantic-errors"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // Cases are named by their position in Values: C89 for the first and
                             // Cxx17 for the second.
                             return std::string(info.index == 0 ? "C89" : "Cxx17");
                         });

// ---- Unsaved edits -----------------------------------------------------------------

bytes badrecovery() {
    // The low byte of object 6's width word is set to 40, over the limit of 15 that the expected
    // error states. Only the recovery copy carries that bad block.
    bytes objects = layoutobjects();
    blockof(objects, 6)[0] = 40;
    return recoverycopy(objects);
}

// Describes one placement of an object file and its recovery copy, and what export must do with
// them.
struct unsavedcase {
    const char *name;
    const char *file;     // the object file, under the working directory
    const char *given;    // the path export is given: the file, or a link made to it
    const char *recovery; // where the recovery copy lies
    bytes copy;           // empty: no recovery copy
    bool unsaved;         // --unsaved given
    int status;
    std::string err;
    bool fromrecovery; // the output holds the recovery copy's objects
};

class SpritetoolUnsaved : public SpritetoolTest,
                          public ::testing::WithParamInterface<unsavedcase> {};

// The saved file and the recovery copy hold different objects (blank ones against layoutobjects).
// The output shows which of them was exported.
TEST_P(SpritetoolUnsaved, ExportSaysWhichObjectsItWrote) {
    const unsavedcase &c = GetParam();
    // sub is made for every row, so rows whose paths lie under it need no setup of their own.
    ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
    bytes saved = blankobjects(), edited = layoutobjects();
    put(c.file, saved);
    // The link's target is relative and resolves from the working directory, where the link is
    // made.
    if (std::string(c.given) != c.file) {
        ASSERT_EQ(symlink(c.file, at(c.given).c_str()), 0);
    }
    if (!c.copy.empty())
        put(c.recovery, c.copy);
    // out.bin with no other options is planar for all objects. The output is therefore byte for
    // byte the object file that was read, and can be compared whole against saved or edited.
    std::vector<std::string> args{"export", c.given, "-o", "out.bin"};
    if (c.unsaved)
        args.push_back("--unsaved");
    runresult result = run(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    // A refused export is checked only by its status and message.
    if (c.status == 0) {
        EXPECT_EQ(get("out.bin"), c.fromrecovery ? edited : saved);
    }
}

// Holds layoutobjects, the same objects as the test's edited, so a --unsaved export must equal
// edited.
const bytes editedcopy = recoverycopy(layoutobjects());

// The copy's name is "." + name + ".recovery", looked for beside the file a link finally resolves
// to. A copy beside the link itself is ignored with no message. Without --unsaved, a copy only
// adds a warning and the exit status stays 0.
INSTANTIATE_TEST_SUITE_P(
    RecoveryCopies, SpritetoolUnsaved,
    ::testing::Values(
        unsavedcase{"NoRecoveryCopyExportsSilently",
                    objectfilename,
                    objectfilename,
                    ".OBJECTS.DAT.recovery",
                    {},
                    false,
                    0,
                    "",
                    false},
        unsavedcase{"UnsavedEditsAreNamedNotDroppedSilently", objectfilename, objectfilename,
                    ".OBJECTS.DAT.recovery", editedcopy, false, 0,
                    "spritetool: OBJECTS.DAT: an editor has unsaved edits in "
                    ".OBJECTS.DAT.recovery; exported the last saved file (--unsaved exports "
                    "them)\n",
                    false},
        unsavedcase{"UnsavedExportsTheRecoveryCopysBlocks", objectfilename, objectfilename,
                    ".OBJECTS.DAT.recovery", editedcopy, true, 0, "", true},
        unsavedcase{"RecoveryCopyIsLookedForBesideTheFile", "sub/OBJECTS.DAT", "sub/OBJECTS.DAT",
                    "sub/.OBJECTS.DAT.recovery", editedcopy, true, 0, "", true},
        unsavedcase{"AnotherNamesCopyIsDotNameDotRecovery", "walk.dat", "walk.dat",
                    ".walk.dat.recovery", editedcopy, false, 0,
                    "spritetool: walk.dat: an editor has unsaved edits in .walk.dat.recovery; "
                    "exported the last saved file (--unsaved exports them)\n",
                    false},
        unsavedcase{"CopyIsBesideTheFileALinkLeadsTo", "sub/real.dat", "link.dat",
                    "sub/.real.dat.recovery", editedcopy, true, 0, "", true},
        unsavedcase{"CopyBesideTheLinkIsNotTheEditors", "sub/real.dat", "link.dat",
                    ".link.dat.recovery", editedcopy, false, 0, "", false},
        unsavedcase{"UnsavedWithoutACopyIsAnError",
                    objectfilename,
                    objectfilename,
                    ".OBJECTS.DAT.recovery",
                    {},
                    true,
                    1,
                    "spritetool: OBJECTS.DAT: has no unsaved edits to export (no recovery copy "
                    "beside it)\n",
                    false},
        unsavedcase{"BadBlockInTheCopyIsRefusedNamingTheCopy", objectfilename, objectfilename,
                    ".OBJECTS.DAT.recovery", badrecovery(), true, 1,
                    "spritetool: .OBJECTS.DAT.recovery: block 6 has width word 40, at most 15\n",
                    false}),
    casename<unsavedcase>);

} // namespace
