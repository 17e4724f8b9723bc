// spritetool's object edits and palette files, run as a user runs them: each
// edit's blocks against blocks drawn here by hand, with the file before and
// after it in the history; refusals that leave the file as it was; and each
// palette file against its bytes written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "objfile/filelock.h"
#include "objfile/history.h"
#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "spritetoolrun.h"

namespace {

// A position inside one block and the palette number painted there; the tool itself refuses
// colours past 15, as ColourPastFifteenIsMisuse shows.
struct pixel {
    int x, y;
    byte colour;
};

// Sets pixels of block objnum, of whatever size its header gives.
void paint(bytes *objects, int objnum, const std::vector<pixel> &pixels) {
    // The block's width comes from its own header word plus one, so a word of 15 gives 16 columns
    // and object 3 is addressed within its 5 columns instead of 16.
    byte *block = blockof(*objects, objnum);
    int width = int(blockwidthword(block)) + 1;
    for (const pixel &p : pixels)
        setblockpixel(block, width, p.x, p.y, p.colour);
}

// Every pixel of block objnum colour 0.
void wipe(bytes *objects, int objnum, int width, int height) {
    // Goes through paint one pixel at a time, so only the width x height rectangle changes.
    // Anything past it in the block, such as object 3's filler, keeps its bytes.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            paint(objects, objnum, {{x, y, 0}});
}

// Object 2's pixels in the fixture. The flip, rotate and shift cases below move these four by
// hand. For example, a horizontal flip sends x to 15 - x, so (1, 0) lands on (14, 0) and (3, 1) on
// (12, 1).
const std::vector<pixel> object2 = {{0, 0, 1}, {1, 0, 10}, {3, 1, 5}, {15, 15, 15}};

// Object 2 with four pixels near its corners; object 3 a 5 x 3 block of
// two pixels and 0xFF filler; object 1 one pixel and trailing bytes A5 5A.
bytes editobjects() {
    bytes objects = blankobjects();
    // From its flip case, object 3 holds colour 1 at (0, 0) and colour 12 at (4, 2), which mirror
    // to (4, 0) and (0, 2) within its 5 columns.
    putsmallblock(objects, 3);
    paint(&objects, 2, object2);
    paint(&objects, 1, {{2, 0, 9}});
    // Bytes 132 and 133 are the last two of a block, since the refusal message below gives 134
    // bytes a block. ClearWithAColourKeepsTheTrailingBytes relies on them surviving a clear.
    blockof(objects, 1)[132] = 0xA5;
    blockof(objects, 1)[133] = 0x5A;
    return objects;
}

// The fixture changed as a case says, by hand.
bytes edited(const std::function<void(bytes *)> &change) {
    // Starts from a fresh fixture each call. A case's expected bytes are built once, when the
    // suite is instantiated, and never share storage with the file the run edits.
    bytes objects = editobjects();
    change(&objects);
    return objects;
}

struct editcase {
    const char *name;
    std::vector<std::string> args;
    // The exit status the run must give: 0 for a finished edit, 1 for a refusal of the file, 2 for
    // misuse of the command line.
    int status;
    // Standard error in full, compared exactly.
    std::string err;
    bytes expected; // the file afterwards
};

class SpritetoolEdit : public SpritetoolTest, public ::testing::WithParamInterface<editcase> {};

TEST_P(SpritetoolEdit, ChangesOnlyWhatItSays) {
    put(objectfilename, editobjects());
    runresult result = run(GetParam().args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err, GetParam().err);
    // No edit prints anything on standard output, whatever its outcome.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(firstbytedifference(get(objectfilename), GetParam().expected), "");
    // Replaced whole: nothing of the save is left beside the file, but the
    // history, which holds the file before and after the edit.
    if (GetParam().status != 0) {
        EXPECT_EQ(listing(), std::vector<std::string>{objectfilename});
        return;
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{".OBJECTS.DAT.history", objectfilename}));
    std::vector<historystate> states;
    bool found = false;
    char why[512];
    // The history is read through the object file's own path, not through the history file's name.
    ASSERT_TRUE(readhistory(at(objectfilename).c_str(), &states, &found, why, sizeof why)) << why;
    ASSERT_EQ(states.size(), 2u);
    // State 0 is the fixture as it stood before the run, and state 1 is what the edit wrote. Each
    // state holds objectfilesize bytes.
    EXPECT_EQ(bytes(states[0].objects, states[0].objects + objectfilesize), editobjects());
    EXPECT_EQ(bytes(states[1].objects, states[1].objects + objectfilesize), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SpritetoolEdit,
    ::testing::Values(
        editcase{
            "CopyPutsTheSourceOverTheDestination", {"copy", "2", "5"}, 0, "", edited([](bytes *o) {
                paint(o, 5, object2);
            })},
        editcase{"CopyOfASmallBlockKeepsItsSizeAndFiller",
                 {"copy", "3", "0"},
                 0,
                 "",
                 edited([](bytes *o) {
                     // The whole block is copied, header and filler included, so block 0 becomes a
                     // 5 x 3 block too.
                     std::copy(blockof(*o, 3), blockof(*o, 3) + objectblocksize, blockof(*o, 0));
                 })},
        editcase{"SwapExchangesWholeBlocks",
                 {"swap", "1", "3", objectfilename},
                 0,
                 "",
                 edited([](bytes *o) {
                     // Whole blocks trade places, so object 1's trailing bytes move to block 3 and
                     // block 3's small header moves to block 1.
                     std::swap_ranges(blockof(*o, 1), blockof(*o, 1) + objectblocksize,
                                      blockof(*o, 3));
                 })},
        editcase{"FlipHorizontalMirrorsLeftToRight",
                 {"flip", "2", "--horizontal"},
                 0,
                 "",
                 edited([](bytes *o) {
                     // Horizontal: x becomes 15 - x, so (15, 15) goes to (0, 15).
                     wipe(o, 2, 16, 16);
                     paint(o, 2, {{15, 0, 1}, {14, 0, 10}, {12, 1, 5}, {0, 15, 15}});
                 })},
        editcase{"FlipVerticalMirrorsTopToBottom",
                 {"flip", "--vertical", "2"},
                 0,
                 "",
                 edited([](bytes *o) {
                     // Vertical: y becomes 15 - y, so (3, 1) goes to (3, 14) and (15, 15) to (15,
                     // 0).
                     wipe(o, 2, 16, 16);
                     paint(o, 2, {{0, 15, 1}, {1, 15, 10}, {3, 14, 5}, {15, 0, 15}});
                 })},
        editcase{"FlipOfASmallBlockMirrorsWithinItsWidth",
                 {"flip", "3", "--horizontal"},
                 0,
                 "",
                 edited([](bytes *o) {
                     // Within width 5, x becomes 4 - x, so (0, 0) goes to (4, 0) and (4, 2) to (0,
                     // 2).
                     wipe(o, 3, 5, 3);
                     paint(o, 3, {{4, 0, 1}, {0, 2, 12}});
                 })},
        editcase{
            "RotateTurnsClockwiseTopRowToRightColumn", {"rotate", "2"}, 0, "", edited([](bytes *o) {
                // Clockwise, (x, y) goes to (15 - y, x). So (1, 0) goes to (15, 1), (3, 1) to (14,
                // 3), and (15, 15) to (0, 15).
                wipe(o, 2, 16, 16);
                paint(o, 2, {{15, 0, 1}, {15, 1, 10}, {14, 3, 5}, {0, 15, 15}});
            })},
        editcase{"RotateOfANonSquareBlockSaysItNeedsASquare",
                 {"rotate", "3"},
                 1,
                 "spritetool: OBJECTS.DAT: object 3 is 5 x 3; rotate needs a square block\n",
                 editobjects()},
        editcase{"ShiftWrapsRightAndUp", {"shift", "2", "1", "-1"}, 0, "", edited([](bytes *o) {
                     // DX 1 and DY -1 wrap modulo 16. (0, 0) goes to (1, 15), (3, 1) to (4, 0),
                     // and (15, 15) to (0, 14).
                     wipe(o, 2, 16, 16);
                     paint(o, 2, {{1, 15, 1}, {2, 15, 10}, {4, 0, 5}, {0, 14, 15}});
                 })},
        editcase{"ShiftOfASmallBlockWrapsWithinItsSize",
                 {"shift", "3", "-1", "4"},
                 0,
                 "",
                 edited([](bytes *o) {
                     // Wrapping is modulo 5 across and 3 down. (0, 0) with -1 and 4 goes to (4,
                     // 1), and (4, 2) goes to (3, 6 mod 3 = 0).
                     wipe(o, 3, 5, 3);
                     paint(o, 3, {{4, 1, 1}, {3, 0, 12}});
                 })},
        editcase{"ClearWithAColourKeepsTheTrailingBytes",
                 {"clear", "1", "--colour", "14"},
                 0,
                 "",
                 edited([](bytes *o) {
                     // All 256 pixels are set to 14, while bytes 132 and 133 keep the values
                     // editobjects gave them.
                     for (int y = 0; y < 16; y++)
                         for (int x = 0; x < 16; x++)
                             paint(o, 1, {{x, y, 14}});
                 })},
        editcase{"ClearOfASmallBlockLeavesItsFiller", {"clear", "3"}, 0, "", edited([](bytes *o) {
                     // Without --colour the clear uses colour 0, and only the 5 x 3 pixels change.
                     wipe(o, 3, 5, 3);
                 })},
        editcase{"ObjectNumberPastFifteenIsMisuse",
                 {"copy", "2", "16"},
                 2,
                 "spritetool: object numbers are 0 to 15, not '16'\n"
                 "usage: spritetool copy SRC DST [FILE]\n",
                 editobjects()},
        editcase{"FlipWithBothAxesIsMisuse",
                 {"flip", "2", "--horizontal", "--vertical"},
                 2,
                 "spritetool: give one of --horizontal and --vertical\n"
                 "usage: spritetool flip N --horizontal|--vertical [FILE]\n",
                 editobjects()},
        editcase{"ColourPastFifteenIsMisuse",
                 {"clear", "2", "--colour", "16"},
                 2,
                 "spritetool: --colour takes a colour from 0 to 15, not '16'\n"
                 "usage: spritetool clear N [--colour C] [FILE]\n",
                 editobjects()},
        editcase{"MissingOffsetIsMisuse",
                 {"shift", "2", "1"},
                 2,
                 "spritetool: shift needs N, DX and DY\n"
                 "usage: spritetool shift N DX DY [FILE]\n",
                 editobjects()}),
    casename<editcase>);

TEST_F(SpritetoolTest, EditIsRefusedWhileAnEditorHoldsTheFile) {
    put(objectfilename, editobjects());
    // The test process takes the lock an editor would hold. It releases it right after the run,
    // before any check.
    filelock editor;
    char why[256];
    ASSERT_TRUE(lockfile(at(objectfilename).c_str(), &editor, why, sizeof why)) << why;
    runresult result = run({"clear", "2"});
    unlockfile(&editor);
    EXPECT_EQ(result.status, 1);
    // Only the prefix is fixed, because the holder's name and process number follow it.
    EXPECT_EQ(result.err.rfind("spritetool: OBJECTS.DAT: in use by ", 0), 0u) << result.err;
    EXPECT_EQ(get(objectfilename), editobjects());
}

// The next editor would show a recovery copy's edits over an edit made under
// it, which would live on only in the history.
TEST_F(SpritetoolTest, EditIsRefusedWhileUnsavedEditsWaitInARecoveryCopy) {
    put(objectfilename, editobjects());
    // The recovery copy's contents differ from the object file. The refusal comes from the copy
    // being there at all.
    bytes copy = recoverycopy(blankobjects());
    put(".OBJECTS.DAT.recovery", copy);
    runresult result = run({"rotate", "2"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: OBJECTS.DAT: an editor's unsaved edits are in "
                          ".OBJECTS.DAT.recovery; start the editor and save them before editing "
                          "here\n");
    EXPECT_EQ(get(objectfilename), editobjects());
    // The refusal touches neither file, so the waiting edits are still there for the editor.
    EXPECT_EQ(get(".OBJECTS.DAT.recovery"), copy);
}

TEST_F(SpritetoolTest, EditRefusesAFileTheEditorWouldRefuse) {
    bytes objects = editobjects();
    // 2144 is 16 blocks of 134. Cutting the file to 1000 bytes makes it a size the editor would
    // refuse.
    objects.resize(1000);
    put("short.dat", objects);
    runresult result = run({"swap", "0", "1", "short.dat"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: short.dat: 1000 bytes, expected 2144 (16 blocks of 134)\n");
    // The short file is left exactly as it was, not padded or replaced.
    EXPECT_EQ(get("short.dat"), objects);
}

// ---- Palette files -----------------------------------------------------------------

std::string text(const bytes &data) {
    // Used only to print a written palette file as text when a check fails.
    return std::string(data.begin(), data.end());
}

bytes asbytes(const std::string &text) {
    return bytes(text.begin(), text.end());
}

bytes adobetable() {
    // The 16 colours as RGB triples, the same values as the other formats' files.
    const bytes colours = {0,   0,  0,  0,   0,  170, 0,   170, 0,  0,   170, 170,
                           170, 0,  0,  170, 0,  170, 170, 85,  0,  170, 170, 170,
                           85,  85, 85, 85,  85, 255, 85,  255, 85, 85,  255, 255,
                           255, 85, 85, 255, 85, 255, 255, 255, 85, 255, 255, 255};
    // 768 bytes hold 256 triples, so every entry past the sixteenth stays zero.
    bytes table(768, 0);
    std::copy(colours.begin(), colours.end(), table.begin());
    return table;
}

struct palettecase {
    const char *name;
    // The output name; its extension alone picks the format.
    const char *file;
    bytes expected;
};

class SpritetoolPalette : public SpritetoolTest,
                          public ::testing::WithParamInterface<palettecase> {};

TEST_P(SpritetoolPalette, WritesTheEditorsColoursByteForByte) {
    // No --force is passed, so the run only works because each test's directory starts without
    // this file.
    runresult result = run({"palette", "-o", GetParam().file});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // On failure, the bytes actually written are printed as text beside the first difference.
    EXPECT_EQ(firstbytedifference(get(GetParam().file), GetParam().expected), "")
        << text(get(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SpritetoolPalette,
    ::testing::Values(
        palettecase{"Gimp", "ega.gpl",
                    asbytes("GIMP Palette\nName: spritedit EGA\nColumns: 16\n#\n"
                            "  0   0   0\tcolour 0\n  0   0 170\tcolour 1\n"
                            "  0 170   0\tcolour 2\n  0 170 170\tcolour 3\n"
                            "170   0   0\tcolour 4\n170   0 170\tcolour 5\n"
                            "170  85   0\tcolour 6\n170 170 170\tcolour 7\n"
                            " 85  85  85\tcolour 8\n 85  85 255\tcolour 9\n"
                            " 85 255  85\tcolour 10\n 85 255 255\tcolour 11\n"
                            "255  85  85\tcolour 12\n255  85 255\tcolour 13\n"
                            "255 255  85\tcolour 14\n255 255 255\tcolour 15\n")},
        palettecase{"JascWithDosLineEnds", "ega.pal",
                    asbytes("JASC-PAL\r\n0100\r\n16\r\n0 0 0\r\n0 0 170\r\n0 170 0\r\n"
                            "0 170 170\r\n170 0 0\r\n170 0 170\r\n170 85 0\r\n170 170 170\r\n"
                            "85 85 85\r\n85 85 255\r\n85 255 85\r\n85 255 255\r\n255 85 85\r\n"
                            "255 85 255\r\n255 255 85\r\n255 255 255\r\n")},
        palettecase{"HexLowerCase", "EGA.HEX",
                    asbytes("000000\n0000aa\n00aa00\n00aaaa\naa0000\naa00aa\naa5500\naaaaaa\n"
                            "555555\n5555ff\n55ff55\n55ffff\nff5555\nff55ff\nffff55\nffffff\n")},
        palettecase{"AdobeIs768BytesBlackPastSixteen", "ega.act", adobetable()}),
    casename<palettecase>);

TEST_F(SpritetoolTest, PaletteOfAnUnknownExtensionIsMisuse) {
    runresult result = run({"palette", "-o", "ega.txt"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "spritetool: cannot tell the palette format from the name 'ega.txt' "
                          "(name it .gpl, .pal, .hex or .act)\n"
                          "usage: spritetool palette -o FILE [--force]\n");
    // Misuse writes no file at all, not even an empty one.
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

} // namespace
