// The graphics layer: drawing operations over one framebuffer of colour
// indices. Every pixel that changes goes through fillspan, which clips to
// the screen and records the changed area for the next present.
#include "platform/graphics.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/font.h"
#include "platform/imageblock.h"
#include "platform/platformstate.h"
#include "platform/window.h"

// The layer's one shared state: framebuffer, colours, last error, dirty rectangle and the key
// queue that keyread.cpp also reads and refills.
platformstate platform;

// colourcount is a power of two, so masking keeps any colour in 0 to 15; colour 17 becomes 1.
constexpr int colourmask = colourcount - 1;
// A fill with this pattern paints colour 0 whatever colour was asked for.
constexpr int EMPTY_FILL = 0;
// The exit status of a program that draws before initgraph succeeds.
constexpr int exitnotinitialised = 255;

// Only this function's address matters: registerbgidriver compares against it.
void EGAVGA_driver() {}

int registerbgidriver(void (*driver)()) {
    // Any other driver pointer records grInvalidDriver and leaves the registration as it was.
    if (driver != EGAVGA_driver) {
        platform.lasterror = grInvalidDriver;
        return grInvalidDriver;
    }
    platform.driverregistered = true;
    return EGA;
}

// Every drawing and key call begins here; when graphics is not initialised it prints the message
// and exits, so it never returns in that case.
void requiregraphics() {
    if (platform.initialised)
        return;
    printf("BGI Error: %s\n", grapherrormsg(grNoInitGraph));
    fflush(stdout);
    exit(exitnotinitialised);
}

// An empty dirty rectangle has right < left; otherwise it grows to the bounding box, so
// {10,5,20,5} plus {30,7,30,7} gives {10,5,30,7}.
static void markdirty(int left, int top, int right, int bottom) {
    screenrect &dirty = platform.dirty;
    if (dirty.right < dirty.left) {
        dirty = {left, top, right, bottom};
        return;
    }
    dirty = {std::min(dirty.left, left), std::min(dirty.top, top), std::max(dirty.right, right),
             std::max(dirty.bottom, bottom)};
}

// The one primitive that writes pixels: a horizontal run, clipped.
static void fillspan(int left, int right, int y, int colour) {
    // Rows off the screen are dropped before the buffer is touched.
    if (y < 0 || y >= screenheight)
        return;
    left = std::max(left, 0);
    right = std::min(right, screenwidth - 1);
    // Clamping a span wholly off one side leaves left > right: -10..-3 becomes 0..-3, so nothing
    // is written.
    if (left > right)
        return;
    // One byte per pixel, so a span is a single memset of the masked colour.
    memset(&platform.framebuffer[y][left], colour & colourmask, right - left + 1);
    markdirty(left, y, right, y);
}

// Callers see a failure both in graphresult and in the driver number they passed.
static int initfailure(int *graphdriver, int error) {
    platform.lasterror = error;
    *graphdriver = error;
    return error;
}

// The checks run in order (driver number, registration, mode), and a failure changes nothing but
// the error.
void initgraph(int *graphdriver, int *graphmode, const char * /* pathtodriver */) {
    // The EGA/VGA driver is built in; without registering it there is no
    // driver, since no driver file is ever read.
    if (*graphdriver != EGA) {
        initfailure(graphdriver, grInvalidDriver);
        return;
    }
    if (!platform.driverregistered) {
        initfailure(graphdriver, grFileNotFound);
        return;
    }
    if (*graphmode != EGAHI) {
        initfailure(graphdriver, grInvalidMode);
        return;
    }
    // A second initgraph clears the screen but keeps the window already open.
    memset(platform.framebuffer, 0, sizeof platform.framebuffer);
    char why[256];
    if (!platform.initialised && !openwindow(&platform.framebuffer[0][0], why, sizeof why)) {
        fprintf(stderr, "%s: cannot open a window: %s\n", program_invocation_short_name, why);
        initfailure(graphdriver, grNotDetected);
        return;
    }
    platform.initialised = true;
    platform.drawcolour = colourmask;
    platform.fillcolour = colourmask;
    platform.lasterror = grOk;
    platform.keycount = platform.keynext = 0;
    // The whole screen is marked dirty so the next present shows the cleared buffer.
    platform.dirty = {0, 0, screenwidth - 1, screenheight - 1};
}

void closegraph() {
    // After this any drawing call exits through requiregraphics.
    if (platform.initialised)
        closewindow();
    platform.initialised = false;
}

int graphresult() {
    int error = platform.lasterror;
    // Reading clears the error, so a second call returns grOk.
    platform.lasterror = grOk;
    return error;
}

const char *grapherrormsg(int errorcode) {
    switch (errorcode) {
    case grOk:
        return "No error";
    case grNoInitGraph:
        return "Graphics not initialized (use 'initgraph')";
    case grNotDetected:
        return "Graphics hardware not detected";
    case grFileNotFound:
        return "Device driver file not found";
    case grInvalidDriver:
        return "Invalid device driver";
    case grInvalidMode:
        return "Invalid graphics mode for selected driver";
    case grError:
        return "Graphics error";
    default:
        return "Unknown graphics error";
    }
}

void clearviewport() {
    requiregraphics();
    // There is no viewport state: the whole screen becomes colour 0.
    for (int y = 0; y < screenheight; y++)
        fillspan(0, screenwidth - 1, y, 0);
}

void setcolor(int colour) {
    requiregraphics();
    platform.drawcolour = colour & colourmask;
}

void setfillstyle(int pattern, int colour) {
    requiregraphics();
    // Any other pattern records grError and keeps the previous fill colour.
    if (pattern != SOLID_FILL && pattern != EMPTY_FILL) {
        platform.lasterror = grError; // only solid fills are drawn
        return;
    }
    platform.fillcolour = pattern == EMPTY_FILL ? 0 : colour & colourmask;
}

void putpixel(int x, int y, int colour) {
    requiregraphics();
    fillspan(x, x, y, colour);
}

unsigned getpixel(int x, int y) {
    requiregraphics();
    // Off-screen reads give 0, which is how getimage captures off-screen pixels as colour 0.
    if (x < 0 || x >= screenwidth || y < 0 || y >= screenheight)
        return 0;
    return platform.framebuffer[y][x];
}

// Bresenham's line algorithm, both end points included.
void line(int x1, int y1, int x2, int y2) {
    requiregraphics();
    int dx = std::abs(x2 - x1), stepx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), stepy = y1 < y2 ? 1 : -1;
    // dy is kept negative so one error term serves both axes; (0,0) to (3,1) starts at error 2 and
    // plots (0,0), (1,0), (2,1), (3,1).
    int error = dx + dy;
    for (;;) {
        fillspan(x1, x1, y1, platform.drawcolour);
        if (x1 == x2 && y1 == y2)
            return;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x1 += stepx;
        }
        if (twice <= dx) {
            error += dx;
            y1 += stepy;
        }
    }
}

// Each corner is plotted twice in the same colour, which changes nothing.
void rectangle(int left, int top, int right, int bottom) {
    line(left, top, right, top);
    line(right, top, right, bottom);
    line(right, bottom, left, bottom);
    line(left, bottom, left, top);
}

void bar(int left, int top, int right, int bottom) {
    requiregraphics();
    // Either corner order works; rows are clipped here, columns in fillspan, and the fill colour
    // is used, not the draw colour.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    for (int y = std::max(top, 0); y <= std::min(bottom, screenheight - 1); y++)
        fillspan(left, right, y, platform.fillcolour);
}

void outtextxy(int x, int y, const char *text) {
    requiregraphics();
    // Each character advances glyphsize pixels with no wrapping; only set glyph bits are drawn, so
    // the background shows through.
    for (; *text != '\0'; text++, x += glyphsize) {
        const byte *rows = glyph(static_cast<unsigned char>(*text));
        for (int row = 0; row < glyphsize; row++)
            for (int column = 0; column < glyphsize; column++)
                if (rows[row] & (0x80 >> column))
                    fillspan(x + column, x + column, y + row, platform.drawcolour);
    }
}

// Image blocks.

struct orderedrect {
    int left, top, width, height;
};

// Both corners are included: (5,2) and (3,2) give left 3, top 2, width 3, height 1.
static orderedrect orderrect(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1};
}

unsigned imagesize(int left, int top, int right, int bottom) {
    orderedrect rect = orderrect(left, top, right, bottom);
    // A 10 x 2 block takes 4 + 2 * 4 * 2 + 2 = 22 bytes.
    return blocksize(rect.width, rect.height);
}

void getimage(int left, int top, int right, int bottom, void *bitmap) {
    requiregraphics();
    orderedrect rect = orderrect(left, top, right, bottom);
    byte *block = static_cast<byte *>(bitmap);
    // The header must be written before any pixel, since setblockpixel checks the width against
    // it.
    setblockheader(block, rect.width, rect.height);
    // Padding bits past the last pixel of a plane row are captured as 0.
    memset(block + blockheadersize, 0,
           blocksize(rect.width, rect.height) - blockheadersize - blocktrailersize);
    for (int y = 0; y < rect.height; y++)
        for (int x = 0; x < rect.width; x++)
            setblockpixel(block, rect.width, x, y, getpixel(rect.left + x, rect.top + y));
}

void putimage(int left, int top, const void *bitmap, int op, size_t bitmapsize) {
    requiregraphics();
    if (op != COPY_PUT) {
        platform.lasterror = grError; // only copying is supported
        return;
    }
    const byte *block = static_cast<const byte *>(bitmap);
    // A buffer too short for the header paints nothing and records no error.
    if (bitmapsize < blockheadersize)
        return;
    // The header words hold each side minus one, so a word of 0 is one pixel.
    int width = int(blockwidthword(block)) + 1;
    int height = int(blockheightword(block)) + 1;
    // Only whole pixel rows that lie inside the buffer are painted.
    size_t rowbytes = planerowbytes(width) * blockplanes;
    // With width 10 a row is 8 bytes, so 30 bytes give (30 - 4) / 8 = 3 rows at most; the trailer
    // is not required.
    int rowsgiven = int(std::min<size_t>((bitmapsize - blockheadersize) / rowbytes, height));
    // Clip here too, so a block far off the screen costs nothing.
    long long firstx = std::max(0LL, -(long long)left);
    long long lastx = std::min<long long>(width, screenwidth - (long long)left) - 1;
    long long firsty = std::max(0LL, -(long long)top);
    long long lasty = std::min<long long>(rowsgiven, screenheight - (long long)top) - 1;
    // A block wholly off the screen leaves firsty > lasty or firstx > lastx, so no pixel is
    // visited.
    for (long long y = firsty; y <= lasty; y++)
        for (long long x = firstx; x <= lastx; x++) {
            int screenx = int(left + x), screeny = int(top + y);
            fillspan(screenx, screenx, screeny, blockpixel(block, width, int(x), int(y)));
        }
}
