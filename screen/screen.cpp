// The editor's screen. The object frames hold the objects: reading an object
// pixel reads the screen, and writing one also fills its cell of the editing
// grid, which magnifies the current object.
#include "screen/screen.h"

#include <cassert>

// Editing grid: a cell for each pixel of the current object, on an 8-pixel
// pitch from (0, 0).
constexpr int gridcells = objectside;
constexpr int gridpitch = 8;
constexpr int gridextent = gridcells * gridpitch; // the last grid line

// Object frames: two columns of eight, interiors 16 x 16 on a 20-pixel pitch.
constexpr int framesperrow = 8;
static_assert(objectcount == 2 * framesperrow, "the frames stand in two columns");
constexpr int framepitch = 20;
constexpr int firstinteriorleft = 150;
constexpr int firstinteriortop = 1;

// Instruction lines and colour strip.
constexpr int instructionleft = 260;
constexpr int labeltop = 180;
constexpr int labelinset = 4;
constexpr int swatchtop = 190;
constexpr int swatchsize = 16;

constexpr int white = 15;

int objectleft(byte objnum) {
    assert(objnum < objectcount);
    return firstinteriorleft + framepitch * (objnum / framesperrow);
}
int objecttop(byte objnum) {
    assert(objnum < objectcount);
    return firstinteriortop + framepitch * (objnum % framesperrow);
}

static void drawgrid() {
    for (int i = 0; i <= gridcells; i++)
        line(0, gridpitch * i, gridextent, gridpitch * i);
    for (int i = 0; i <= gridcells; i++)
        line(gridpitch * i, 0, gridpitch * i, gridextent);
}

// Each outline lies one pixel outside its frame interior.
static void drawframes() {
    for (byte objnum = 0; objnum < objectcount; objnum++) {
        int left = objectleft(objnum) - 1, top = objecttop(objnum) - 1;
        rectangle(left, top, left + objectside + 1, top + objectside + 1);
    }
}

static void drawinstructions() {
    outtextxy(instructionleft, 30, "- use arrow keys to move cursor");
    outtextxy(instructionleft, 50, "- use space bar to set pixel");
    outtextxy(instructionleft, 60, "  press 0 thru F to select colour");
    outtextxy(instructionleft, 80, "- press PGUP & PGDN to select object");
    outtextxy(instructionleft, 100, "- press ESC to exit & save objects");
}

static void drawcolourstrip() {
    char colourstr[4];
    for (int i = 0; i < colourcount; i++) {
        setcolor(white);
        colourstr[0] = char(i < 10 ? '0' + i : 'a' + i - 10);
        colourstr[1] = '\0';
        outtextxy(swatchsize * i + labelinset, labeltop, colourstr);
        setfillstyle(SOLID_FILL, i);
        bar(swatchsize * i, swatchtop, swatchsize * i + swatchsize - 1, swatchtop + swatchsize - 1);
    }
}

void setupscreen() {
    clearviewport();
    setcolor(white);
    drawgrid();
    drawframes();
    drawinstructions();
    drawcolourstrip();
}

// The callers keep every value in range, stopping at 0 and 15; one outside
// it would read or write a neighbouring frame or grid cell.
unsigned getpoint(byte objnum, byte x, byte y) {
    assert(x < objectside && y < objectside);
    return getpixel(objectleft(objnum) + x, objecttop(objnum) + y);
}

void putpoint(byte objnum, byte x, byte y, unsigned colour) {
    assert(x < objectside && y < objectside);
    assert(colour < colourcount);
    putpixel(objectleft(objnum) + x, objecttop(objnum) + y, colour);
    setfillstyle(SOLID_FILL, colour);
    bar(gridpitch * x + 1, gridpitch * y + 1, gridpitch * x + gridpitch - 1,
        gridpitch * y + gridpitch - 1);
}

void clearobj(byte objnum, unsigned colour) {
    for (byte x = 0; x < objectside; x++)
        for (byte y = 0; y < objectside; y++)
            putpoint(objnum, x, y, colour);
}

void setupobj(byte objnum) {
    for (byte x = 0; x < objectside; x++)
        for (byte y = 0; y < objectside; y++)
            putpoint(objnum, x, y, getpoint(objnum, x, y));
}
