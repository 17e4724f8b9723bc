// The graphics layer: state after initgraph, exact pixels of every drawing
// operation inside and outside what it draws, clipping, errors, and what the
// window is shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/font.h"
#include "platform/keyread.h"
#include "platform/palette.h"
#include "platform/present.h"
#include "scripted.h"
#include "testscreen.h"

// A fresh fixture draws lines and bars without any colour or fill being set, so this test checks
// the defaults of both.
TEST_F(GraphicsTest, StartsClearedWithWhiteLinesAndSolidWhiteFill) {
    EXPECT_SCREEN(screennow(), filledimage(0));
    line(3, 4, 5, 4);
    bar(7, 8, 8, 9);
    screenimage expected = filledimage(0);
    setrect(expected, 3, 4, 5, 4, 15);
    setrect(expected, 7, 8, 8, 9, 15);
    EXPECT_SCREEN(screennow(), expected);
    EXPECT_EQ(graphresult(), grOk);
}

struct drawcase {
    const char *name;
    void (*draw)();
    void (*expect)(screenimage &);
};

// Each case draws on a screen filled with sentinel, and expect edits a sentinel image, so any
// pixel written outside the case's shape fails it.
const drawcase drawcases[] = {
    {"putpixel sets one pixel", [] { putpixel(3, 5, 9); }, [](screenimage &e) { at(e, 3, 5) = 9; }},
    {"putpixel keeps four colour bits", [] { putpixel(0, 0, 0x1C); },
     [](screenimage &e) { at(e, 0, 0) = 12; }},
    {"putpixel off the screen writes nothing",
     [] {
         // Each point lies one pixel past a different edge: left, right and bottom.
         putpixel(-1, 0, 9);
         putpixel(screenwidth, 0, 9);
         putpixel(0, screenheight, 9);
     },
     [](screenimage &) {}},
    {"horizontal line includes both ends",
     [] {
         setcolor(11);
         // The line runs right to left and still covers both ends, columns 2 to 9.
         line(9, 7, 2, 7);
     },
     [](screenimage &e) { setrect(e, 2, 7, 9, 7, 11); }},
    {"vertical line drawn upwards",
     [] {
         setcolor(13);
         line(4, 9, 4, 2);
     },
     [](screenimage &e) { setrect(e, 4, 2, 4, 9, 13); }},
    {"steep line steps one column every few rows",
     [] {
         setcolor(2);
         // Two columns across and five rows down give six rows, so each of columns 10, 11 and 12
         // takes two rows.
         line(10, 20, 12, 25);
     },
     [](screenimage &e) {
         const int columns[] = {10, 10, 11, 11, 12, 12};
         for (int row = 0; row < 6; row++)
             at(e, columns[row], 20 + row) = 2;
     }},
    {"rectangle draws only its outline",
     [] {
         setcolor(14);
         rectangle(10, 20, 15, 23);
     },
     [](screenimage &e) {
         setrect(e, 10, 20, 15, 20, 14);
         setrect(e, 10, 23, 15, 23, 14);
         setrect(e, 10, 20, 10, 23, 14);
         setrect(e, 15, 20, 15, 23, 14);
     }},
    {"bar with swapped corners fills the same area",
     [] {
         setfillstyle(SOLID_FILL, 5);
         // The corners (7, 9) and (5, 6) are ordered into (5, 6) to (7, 9).
         bar(7, 9, 5, 6);
     },
     [](screenimage &e) { setrect(e, 5, 6, 7, 9, 5); }},
    {"bar across the top-left corner is clipped",
     [] {
         setfillstyle(SOLID_FILL, 3);
         // Only the part from (0, 0) to (2, 3) lies on the screen.
         bar(-5, -5, 2, 3);
     },
     [](screenimage &e) { setrect(e, 0, 0, 2, 3, 3); }},
    {"line leaving the bottom-right corner is clipped",
     [] {
         setcolor(1);
         // The 640-pixel-wide screen ends at column 639, so four of the ten pixels are drawn.
         line(636, 347, 645, 347);
     },
     [](screenimage &e) { setrect(e, 636, 347, 639, 347, 1); }},
    {"bar wholly off the screen draws nothing",
     [] {
         setfillstyle(SOLID_FILL, 3);
         // Column 700 lies wholly past the last column, 639.
         bar(700, 10, 800, 20);
     },
     [](screenimage &) {}},
    {"clearviewport clears everything to colour 0", [] { clearviewport(); },
     [](screenimage &e) { e = filledimage(0); }},
};

TEST_F(GraphicsTest, DrawingOperationsChangeExactlyTheirPixels) {
    for (const drawcase &c : drawcases) {
        SCOPED_TRACE(c.name);
        fillscreen(sentinel);
        screenimage expected = filledimage(sentinel);
        c.draw();
        c.expect(expected);
        EXPECT_SCREEN(screennow(), expected);
    }
}

// Where the glyph of ch has a pixel at (column, row).
static bool glyphbit(char ch, int column, int row) {
    // A glyph row is one byte, with bit 7 as its leftmost column.
    return glyph(static_cast<unsigned char>(ch))[row] & (0x80 >> column);
}

TEST_F(GraphicsTest, TextChangesOnlyGlyphPixelsInEightPixelCells) {
    // At x 636 the 'A' cell spans 636 to 643, so only its first four columns are on screen, and
    // the '4' cell at 644 lies wholly off it.
    for (int x : {20, 636}) { // the second runs off the right edge
        SCOPED_TRACE(x);
        fillscreen(sentinel);
        setcolor(14);
        outtextxy(x, 30, "A4");
        screenimage expected = filledimage(sentinel);
        for (int cell = 0; cell < 2; cell++)
            for (int row = 0; row < glyphsize; row++)
                for (int column = 0; column < glyphsize; column++)
                    if (glyphbit("A4"[cell], column, row) && x + 8 * cell + column < screenwidth)
                        at(expected, x + 8 * cell + column, 30 + row) = 14;
        EXPECT_SCREEN(screennow(), expected);
    }
}

TEST_F(GraphicsTest, FillStyleSurvivesClearviewportAndGetpixelReadsBack) {
    setfillstyle(SOLID_FILL, 10);
    clearviewport();
    // The 1 x 1 bar shows the fill colour set before clearviewport is still in use.
    bar(1, 1, 1, 1);
    EXPECT_EQ(getpixel(1, 1), 10u);
    EXPECT_EQ(getpixel(0, 1), 0u);
    EXPECT_EQ(getpixel(-1, 1), 0u); // off the screen reads as colour 0
}

// A 2 x 1 block in colours 5 and 10, which no refused call may paint.
const byte twopixels[] = {0x01, 0x00, 0x00, 0x00, 0x40, 0x80, 0x40, 0x80, 0x00, 0x00};

struct refusedcase {
    const char *name;
    void (*call)();
};

// Each call uses a fill pattern or put mode other than SOLID_FILL or COPY_PUT.
const refusedcase refusedcases[] = {
    {"hatch fill pattern", [] { setfillstyle(7, 2); }},
    {"XOR put", [] { putimage(5, 5, twopixels, 1, sizeof twopixels); }},
    {"NOT put", [] { putimage(5, 5, twopixels, 4, sizeof twopixels); }},
};

// Each refused call records an error that reading clears, draws nothing and
// keeps the fill colour.
TEST_F(GraphicsTest, OnlySolidFillAndCopyPutAreSupported) {
    for (const refusedcase &c : refusedcases) {
        SCOPED_TRACE(c.name);
        fillscreen(sentinel);
        // Fill colour 9 is set first, so a refused setfillstyle(7, 2) that still took colour 2
        // would show at (0, 0).
        setfillstyle(SOLID_FILL, 9);
        c.call();
        EXPECT_EQ(graphresult(), grError);
        // A second read gives grOk, because reading graphresult clears the error.
        EXPECT_EQ(graphresult(), grOk);
        EXPECT_SCREEN(screennow(), filledimage(sentinel));
        bar(0, 0, 0, 0);
        EXPECT_EQ(getpixel(0, 0), 9u);
    }
    // The same block succeeds with COPY_PUT, so the earlier refusals came from the mode and not
    // from the block.
    putimage(5, 5, twopixels, COPY_PUT, sizeof twopixels); // the same block, copied
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ((std::vector<unsigned>{getpixel(5, 5), getpixel(6, 5)}),
              (std::vector<unsigned>{5, 10}));
}

TEST_F(GraphicsTest, KeyReadPresentsTheChangedAreaOnceAtTwoTimesScale) {
    scriptkeys({'x', 'y'});
    int before = presentcount();
    setfillstyle(SOLID_FILL, 6);
    bar(3, 4, 5, 6);
    putpixel(9, 2, 15);
    // The changed areas join up until the next key read, so four draws covering the whole screen
    // lead to one present.
    clearviewport(); // the whole screen, once
    bar(3, 4, 5, 6);
    getch();
    EXPECT_EQ(presentcount(), before + 1);
    getch(); // nothing changed: nothing to present
    EXPECT_EQ(presentcount(), before + 1);
    putpixel(9, 2, 15);
    bar(3, 4, 5, 6);
    getch();
    screenrect shown = lastpresent();
    // The bounding box of pixel (9, 2) and bar (3, 4)-(5, 6) has left 3, top 2, right 9 and bottom
    // 6.
    EXPECT_EQ((std::vector<int>{shown.left, shown.top, shown.right, shown.bottom}),
              (std::vector<int>{3, 2, 9, 6}));
    // Brown is AA5500; each screen pixel covers a 2 x 2 block of the window.
    const uint32_t *window = windowpixels();
    // One window row holds screenwidth times the scale in pixels.
    const int pitch = screenwidth * scriptedscale;
    // Window (6, 8) is screen pixel (3, 4) at scale 2, the bar's first corner; (11, 13) is its
    // last corner (5, 6), and (12, 13) is screen (6, 6), just outside the bar.
    EXPECT_EQ(window[8 * pitch + 6], 0xAA5500u);
    EXPECT_EQ(window[13 * pitch + 11], 0xAA5500u);
    EXPECT_EQ(window[13 * pitch + 12], 0x000000u);
    // Window pixels (18, 4) and (19, 5) are two corners of the 2 x 2 block for screen pixel (9,
    // 2).
    EXPECT_EQ(window[4 * pitch + 18], 0xFFFFFFu);
    EXPECT_EQ(window[5 * pitch + 19], 0xFFFFFFu);
}

TEST(PaletteTest, EgaValuesBecomeTwentyFourBitColours) {
    const uint32_t expected[colourcount] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < colourcount; i++)
        EXPECT_EQ(egatorgb(egapalette[i]), expected[i]) << "colour " << i;
}

TEST(PaletteTest, FitScaleIsTheLargestWholeMultipleAtLeastOne) {
    // 1280 x 700 is exactly twice 640 x 350. 1919 x 1049 falls one pixel short of three times in
    // each direction, and 1280 x 699 falls one row short of twice, so it gives 1.
    EXPECT_EQ(fitscale(1280, 700), 2);
    EXPECT_EQ(fitscale(1919, 1049), 2);
    EXPECT_EQ(fitscale(1920, 1050), 3);
    EXPECT_EQ(fitscale(1280, 699), 1);
    // A window too small even for scale 1 still gets 1.
    EXPECT_EQ(fitscale(100, 100), 1);
}

// initgraph's failures, each leaving graphics down.
struct initcase {
    const char *name;
    bool registerdriver;
    int driver, mode;
    // nullptr lets the window open; otherwise this text is scripted as the reason opening fails.
    const char *openfailure;
    // The code expected both from graphresult and written back into the driver argument.
    int error;
};

const initcase initcases[] = {
    {"driver not registered", false, EGA, EGAHI, nullptr, grFileNotFound},
    {"not the EGA driver", true, 9, EGAHI, nullptr, grInvalidDriver},
    {"not the 640 x 350 mode", true, EGA, 0, nullptr, grInvalidMode},
    {"no window can be opened", true, EGA, EGAHI, "no display", grNotDetected},
};

// Runs initgraph as the case says; exits 1 if it does not fail as expected,
// else draws, which must end the program with the interface's message.
static void initthendraw(const initcase &c) {
    // Clears the registration left by earlier tests, so the "driver not registered" case really
    // has none.
    platform.driverregistered = false; // as in a fresh process
    if (c.registerdriver)
        registerbgidriver(EGAVGA_driver);
    if (c.openfailure)
        scriptopenfailure(c.openfailure);
    int driver = c.driver, mode = c.mode;
    initgraph(&driver, &mode, "");
    int error = graphresult();
    // Exit code 1 cannot match ExitedWithCode(255), so a wrong result fails the test before any
    // drawing.
    if (error != c.error || driver != c.error)
        _exit(1);
    // EXPECT_EXIT matches its pattern against standard error, so standard output is pointed there.
    dup2(2, 1); // the message goes to standard output
    putpixel(0, 0, 1);
    // This is reached only if the draw did not end the program, and its code 0 then fails the
    // expectation.
    _exit(0);
}

TEST(InitgraphTest, FailuresAreRecordedAndDrawingThenEndsTheProgram) {
    for (const initcase &c : initcases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(initthendraw(c), ::testing::ExitedWithCode(255),
                    "BGI Error: Graphics not initialized \\(use 'initgraph'\\)\n$");
    }
}

static void initwithoutwindow() {
    registerbgidriver(EGAVGA_driver);
    scriptopenfailure("no display");
    int driver = EGA, mode = EGAHI;
    // Failing to open a window does not end the program by itself; the test expects an exit code
    // of 0.
    initgraph(&driver, &mode, "");
    _exit(0);
}

TEST(InitgraphTest, AWindowThatCannotOpenIsExplainedOnStandardError) {
    EXPECT_EXIT(initwithoutwindow(), ::testing::ExitedWithCode(0),
                "^[^\n]*: cannot open a window: no display\n$");
}

TEST(InitgraphTest, DrawingAfterClosegraphEndsTheProgram) {
    startgraphics();
    closegraph();
    // The empty pattern matches any output, so only the exit code 255 is checked.
    EXPECT_EXIT(bar(0, 0, 1, 1), ::testing::ExitedWithCode(255), "");
}
