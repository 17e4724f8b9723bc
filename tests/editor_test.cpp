// The key loop, run whole through spritedit() with scripted keys in a fresh
// directory: the cursor, its limits, the key aliases, colours, fills and
// object switches, seen on screen at every key wait.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "editor/editor.h"
#include "scripted.h"
#include "tempdir.h"
#include "testfiles.h"
#include "testscreen.h"

constexpr int up = 0x48, down = 0x50, left = 0x4B, right = 0x4D;
constexpr int pageup = 0x49, pagedown = 0x51, del = 0x53;

// A key without a character: 0, then its extended code.
static std::vector<int> extended(int code, int times = 1) {
    std::vector<int> codes;
    for (int i = 0; i < times; i++) {
        codes.push_back(0);
        codes.push_back(code);
    }
    return codes;
}

static std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class EditorTest : public ::testing::Test {
  protected:
    tempdir dir{"editor"};

    void SetUp() override { dir.enter(); }

    // Runs the editor over the keys on blank objects; the script's end gives Escape.
    void run(const std::vector<int> &keys) {
        unlink(objectfile);
        scriptkeys(keys);
        ASSERT_EQ(spritedit(), 0);
    }

    const screenimage &lastwait() { return screensatwait().back(); }

    static constexpr const char *objectfile = "OBJECTS.DAT";
};

struct place {
    int objnum, x, y;
};

// Where the cursor shows on blank objects: the one white frame pixel.
static place cursorplace(const screenimage &screen) {
    place found = {-1, -1, -1};
    for (int n = 0; n < 16; n++)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if (screen[(1 + 20 * (n % 8) + y) * screenwidth + 150 + 20 * (n / 8) + x] != 0) {
                    EXPECT_EQ(found.objnum, -1) << "a second marked pixel";
                    found = {n, x, y};
                }
    return found;
}

// A pixel as the editor left the screen when it closed.
static unsigned finalpixel(int x, int y) {
    return platform.framebuffer[y][x];
}

static byte gridcell(const screenimage &screen, int x, int y) {
    return screen[(8 * y + 4) * screenwidth + 8 * x + 4];
}

TEST_F(EditorTest, StartsOnPixelZeroOfObjectZeroInColourOne) {
    run({' '});
    const screenimage &first = screensatwait().front();
    place cursor = cursorplace(first);
    EXPECT_EQ((std::vector<int>{cursor.objnum, cursor.x, cursor.y}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(at(const_cast<screenimage &>(first), 150, 1), 15); // complement of colour 0
    EXPECT_EQ(gridcell(first, 0, 0), 15);
    EXPECT_EQ(gridcell(first, 1, 0), 0);
    EXPECT_EQ(finalpixel(150, 1), 1u); // the space bar painted in colour 1
}

struct movecase {
    const char *name;
    std::vector<int> keys;
    place expected;
};

TEST_F(EditorTest, CursorAndObjectMovesStopAtTheirLimits) {
    const movecase cases[] = {
        {"up on row 0 stays", extended(up), {0, 0, 0}},
        {"left on column 0 stays", extended(left), {0, 0, 0}},
        {"right stops at column 15", extended(right, 17), {0, 15, 0}},
        {"down stops at row 15", extended(down, 17), {0, 0, 15}},
        {"page up on object 0 stays", extended(pageup), {0, 0, 0}},
        {"page down stops at object 15", extended(pagedown, 17), {15, 0, 0}},
        {"a switch keeps x and y",
         concat({extended(right, 3), extended(down), extended(pagedown)}),
         {1, 3, 1}},
        {"typed capitals move like the special keys",
         {'M', 'M', 'P', 'Q', 'Q', 'I', 'K', 'H'},
         {1, 1, 0}},
        {"lower-case letters do not move", {'m', 'p', 'q', 'i', 'k', 'h'}, {0, 0, 0}},
    };
    for (const movecase &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.keys);
        place cursor = cursorplace(lastwait());
        EXPECT_EQ((std::vector<int>{cursor.objnum, cursor.x, cursor.y}),
                  (std::vector<int>{c.expected.objnum, c.expected.x, c.expected.y}));
    }
}

// A switch at the first or last object keeps the number and still redraws
// the grid: the last present then spans the grid and that object's frame.
TEST_F(EditorTest, ObjectSwitchAtEitherLimitStillRedrawsTheGrid) {
    const struct {
        const char *name;
        std::vector<int> keys;
        std::vector<int> shown;
    } cases[] = {
        {"page up on object 0", extended(pageup), {1, 1, 165, 127}},
        {"page down on object 15", extended(pagedown, 16), {1, 1, 185, 156}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.keys);
        screenrect shown = lastpresent(); // what the last key changed
        EXPECT_EQ((std::vector<int>{shown.left, shown.top, shown.right, shown.bottom}), c.shown);
    }
}

struct colourcase {
    const char *name;
    std::vector<int> keys; // select a colour, then paint pixel (0, 0)
    byte expected;
};

TEST_F(EditorTest, ColourKeysAndTheirAliasesSelectTheColourPainted) {
    const colourcase cases[] = {
        {"Alt+N selects 1 after another colour", concat({{'9'}, extended(0x31), {' '}}), 1},
        {"Alt+D paints like the space bar", concat({{'c'}, extended(0x20)}), 12},
        {"g is not a colour key", {'g', 'G', ' '}, 1},
        {"0 paints the cleared colour back", {' ', '0', ' '}, 0},
    };
    for (const colourcase &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.keys);
        EXPECT_EQ(finalpixel(150, 1), c.expected);
        EXPECT_EQ(gridcell(lastwait(), 1, 0), 0); // the cursor cell hid and reshowed in place
    }
}

// A range of colour keys, each one key press, selecting consecutive colours.
struct colourrange {
    const char *name;
    std::vector<std::vector<int>> keys;
    byte firstcolour;
};

static std::vector<std::vector<int>> characters(char first, char last) {
    std::vector<std::vector<int>> keys;
    for (char ch = first; ch <= last; ch++)
        keys.push_back({ch});
    return keys;
}

static std::vector<std::vector<int>> extendedkeys(int first, int last) {
    std::vector<std::vector<int>> keys;
    for (int code = first; code <= last; code++)
        keys.push_back(extended(code));
    return keys;
}

// Every key of a range paints its own pixel of row 0, left to right, so a
// key dropped from the range paints the colour before it instead.
TEST_F(EditorTest, EveryKeyOfAColourRangeSelectsItsColour) {
    const colourrange cases[] = {
        {"digits select 0 to 9", characters('0', '9'), 0},
        {"lower-case a to f select 10 to 15", characters('a', 'f'), 10},
        {"capital A to F select 10 to 15", characters('A', 'F'), 10},
        {"F7 to F10 select 10 to 13", extendedkeys(0x41, 0x44), 10},
        {"Ctrl+F4 to Ctrl+F9 select 10 to 15", extendedkeys(0x61, 0x66), 10},
    };
    for (const colourrange &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> keys;
        std::vector<unsigned> expected(16, 0), painted, rowbelow, grid;
        for (size_t i = 0; i < c.keys.size(); i++) {
            keys = concat({keys, c.keys[i], {' '}, extended(right)});
            expected[i] = c.firstcolour + unsigned(i);
        }
        run(keys);
        for (int x = 0; x < 16; x++) {
            painted.push_back(finalpixel(150 + x, 1));
            rowbelow.push_back(finalpixel(150 + x, 2));
            grid.push_back(finalpixel(8 * x + 4, 4));
        }
        EXPECT_EQ(painted, expected);
        EXPECT_EQ(grid, expected); // the grid magnifies what was painted
        EXPECT_EQ(rowbelow, std::vector<unsigned>(16, 0));
    }
}

TEST_F(EditorTest, KeysOutsideTheTableChangeNothingOnScreen) {
    std::vector<int> keys = concat({{'5', 'g', 'h', 3, 13, 9, 8, 0x7F},
                                    extended(0x47), // Home
                                    extended(0x4F), // End
                                    extended(0x52), // Insert
                                    extended(0x3B), // F1
                                    extended(0x40), // F6
                                    extended(0x00)});
    run(keys);
    const auto &screens = screensatwait();
    for (size_t i = 1; i < screens.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_SCREEN(screens[i], screens[0]);
    }
}

TEST_F(EditorTest, ControlCDoesNotEndTheEditorAndEscapeDoes) {
    run({3, ' ', escapecode, 'd', ' '});
    EXPECT_EQ(finalpixel(150, 1), 1u); // painted after Control-C, not after Escape
}

TEST_F(EditorTest, FillPaintsTheObjectAndTheCursorShowsTheComplement) {
    for (std::vector<int> fill : {extended(del), std::vector<int>{'S'}}) {
        run(concat({{'4'}, fill}));
        screenimage expected = screensatwait().front();
        setrect(expected, 150, 1, 165, 16, 4);
        for (int x = 0; x < 16; x++)
            for (int y = 0; y < 16; y++)
                setrect(expected, 8 * x + 1, 8 * y + 1, 8 * x + 7, 8 * y + 7, 4);
        at(expected, 150, 1) = 11; // the cursor: 15 - 4
        setrect(expected, 1, 1, 7, 7, 11);
        EXPECT_SCREEN(lastwait(), expected);
    }
    run({'4', 's'});
    EXPECT_EQ(finalpixel(151, 1), 0u);
}

TEST_F(EditorTest, ASwitchLeavesNoCursorTraceAndNothingOfItIsSaved) {
    run(concat({extended(right), extended(pagedown), extended(down)}));
    place cursor = cursorplace(lastwait());
    EXPECT_EQ((std::vector<int>{cursor.objnum, cursor.x, cursor.y}), (std::vector<int>{1, 1, 1}));
    std::string blank = std::string("\x0F\0\x0F\0", 4) + std::string(130, '\0');
    std::string expected;
    for (int n = 0; n < 16; n++)
        expected += blank;
    EXPECT_EQ(readtext(objectfile), expected);
}
