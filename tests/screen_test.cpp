// The editor's screen: the fixed layout pixel for pixel, and the object
// operations, each checked against the whole screen.
#include <gtest/gtest.h>

#include "platform/font.h"
#include "screen/screen.h"
#include "testscreen.h"

// The fixed screen as it should be, built from the layout's own numbers.
static void drawtext(screenimage &image, int x, int y, const char *text) {
    for (; *text; text++, x += glyphsize)
        for (int row = 0; row < glyphsize; row++)
            for (int column = 0; column < glyphsize; column++)
                if (glyph(static_cast<unsigned char>(*text))[row] & (0x80 >> column))
                    at(image, x + column, y + row) = 15;
}

static screenimage expectedscreen() {
    screenimage e = filledimage(0);
    for (int i = 0; i <= 16; i++) {
        setrect(e, 0, 8 * i, 128, 8 * i, 15);
        setrect(e, 8 * i, 0, 8 * i, 128, 15);
    }
    for (int left : {149, 169})
        for (int top = 0; top <= 140; top += 20) {
            setrect(e, left, top, left + 17, top + 17, 15);
            setrect(e, left + 1, top + 1, left + 16, top + 16, 0);
        }
    drawtext(e, 260, 30, "- use arrow keys to move cursor");
    drawtext(e, 260, 50, "- use space bar to set pixel");
    drawtext(e, 260, 60, "  press 0 thru F to select colour");
    drawtext(e, 260, 80, "- press PGUP & PGDN to select object");
    drawtext(e, 260, 100, "- press ESC to exit & save objects");
    const char *labels[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                            "8", "9", "a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 16; i++) {
        drawtext(e, 16 * i + 4, 180, labels[i]);
        setrect(e, 16 * i, 190, 16 * i + 15, 205, byte(i));
    }
    return e;
}

TEST_F(GraphicsTest, SetupscreenDrawsTheWholeLayoutAndNothingElse) {
    fillscreen(sentinel);
    setupscreen();
    EXPECT_SCREEN(screennow(), expectedscreen());
}

class ScreenTest : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        setupscreen();
    }
};

// Each pixel has its own colour and, but for the corners, x differs from y in
// an object whose frame column differs from its frame row: a swapped x and
// y, a swapped column and row, or a wrong pitch or origin reads another pixel.
struct mappedpixel {
    const char *name;
    byte objnum, x, y;
    int screenx, screeny;
    byte colour;
};

const mappedpixel mappedpixels[] = {
    {"object 0 starts at (150, 1), inside its outline", 0, 0, 0, 150, 1, 9},
    {"object 7 ends the left column", 7, 0, 0, 150, 141, 12},
    {"object 8 starts the right column", 8, 0, 0, 170, 1, 3},
    {"object 15 ends at (185, 156)", 15, 15, 15, 185, 156, 14},
    {"x is the column: object 3 (11, 2)", 3, 11, 2, 161, 63, 5},
    {"y is the row: object 6 (2, 9)", 6, 2, 9, 152, 130, 11},
    {"frame column is objnum / 8: object 10 (1, 13)", 10, 1, 13, 171, 54, 7},
    {"frame row is objnum mod 8: object 13 (14, 4)", 13, 14, 4, 184, 105, 10},
};

TEST_F(ScreenTest, GetpointReadsEachObjectPixelFromItsOwnFramePixel) {
    for (const mappedpixel &p : mappedpixels)
        putpixel(p.screenx, p.screeny, p.colour);
    for (const mappedpixel &p : mappedpixels) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(objectleft(p.objnum) + p.x, p.screenx);
        EXPECT_EQ(objecttop(p.objnum) + p.y, p.screeny);
        EXPECT_EQ(getpoint(p.objnum, p.x, p.y), p.colour);
    }
}

TEST_F(ScreenTest, PutpointSetsTheFramePixelAndFillsTheGridCell) {
    screenimage expected = screennow();
    putpoint(9, 3, 5, 12);
    at(expected, 173, 26) = 12;
    setrect(expected, 25, 41, 31, 47, 12);
    EXPECT_SCREEN(screennow(), expected);
    EXPECT_EQ(getpoint(9, 3, 5), 12u);
    // The grid cell's place depends on x and y only.
    putpoint(0, 15, 15, 4);
    at(expected, 165, 16) = 4;
    setrect(expected, 121, 121, 127, 127, 4);
    EXPECT_SCREEN(screennow(), expected);
}

TEST_F(ScreenTest, ClearobjPaintsTheObjectAndTheGridAndKeepsTheLines) {
    putpoint(4, 0, 0, 9); // another object, which must keep its pixel
    screenimage expected = screennow();
    clearobj(5, 13);
    setrect(expected, 150, 101, 165, 116, 13);
    for (int x = 0; x < 16; x++)
        for (int y = 0; y < 16; y++)
            setrect(expected, 8 * x + 1, 8 * y + 1, 8 * x + 7, 8 * y + 7, 13);
    EXPECT_SCREEN(screennow(), expected);
}

TEST_F(ScreenTest, SetupobjCopiesTheObjectIntoTheGridAndLeavesTheFrame) {
    putpoint(11, 2, 7, 10);
    putpoint(11, 15, 0, 3);
    clearobj(1, 14); // the grid now shows object 1
    screenimage expected = screennow();
    setupobj(11);
    for (int x = 0; x < 16; x++)
        for (int y = 0; y < 16; y++)
            setrect(expected, 8 * x + 1, 8 * y + 1, 8 * x + 7, 8 * y + 7,
                    byte(getpoint(11, byte(x), byte(y))));
    EXPECT_EQ(at(expected, 17, 57), 10); // cell (2, 7)
    EXPECT_EQ(at(expected, 121, 1), 3);  // cell (15, 0)
    EXPECT_SCREEN(screennow(), expected);
}

// Values outside 0 to 15 are the caller's mistake; each would otherwise
// reach a neighbouring frame, a grid line or another cell.
struct misusecase {
    const char *name;
    void (*misuse)();
};

const misusecase misusecases[] = {
    {"object 16's frame column", [] { objectleft(16); }},
    {"object 16's frame row", [] { objecttop(16); }},
    {"object 16 in getpoint", [] { getpoint(16, 0, 0); }},
    {"column 16 in getpoint", [] { getpoint(0, 16, 0); }},
    {"row 16 in getpoint", [] { getpoint(0, 0, 16); }},
    {"object 16 in putpoint", [] { putpoint(16, 0, 0, 1); }},
    {"column 16 in putpoint", [] { putpoint(0, 16, 0, 1); }},
    {"row 16 in putpoint", [] { putpoint(0, 0, 16, 1); }},
    {"colour 16 in putpoint", [] { putpoint(0, 0, 0, 16); }},
    {"colour 16 in clearobj", [] { clearobj(0, 16); }},
    {"object 255 in setupobj", [] { setupobj(255); }},
};

using ScreenDeathTest = ScreenTest;

TEST_F(ScreenDeathTest, OutOfRangeArgumentsAreAsserted) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are compiled out";
#endif
    for (const misusecase &c : misusecases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.misuse(), "Assertion");
    }
}
