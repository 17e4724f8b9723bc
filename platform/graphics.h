// The graphics layer: one 640 x 350 framebuffer of EGA colour indices and the
// classic drawing operations the editor draws with. It knows nothing of SDL;
// the window backend (window.h) shows the framebuffer.
#pragma once

#include <cstddef>

using byte = unsigned char;

constexpr int screenwidth = 640;
constexpr int screenheight = 350;
constexpr int colourcount = 16;

// Driver, mode, fill pattern and put operation numbers of the interface.
constexpr int EGA = 3;
constexpr int EGAHI = 1;
constexpr int SOLID_FILL = 1;
constexpr int COPY_PUT = 0;

// Error codes recorded by the operations and read back by graphresult.
enum graphicserror {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grFileNotFound = -3,
    grInvalidDriver = -4,
    grError = -11,
    grInvalidMode = -10,
};

// The built-in EGA/VGA driver; registering it means initgraph reads no driver file.
void EGAVGA_driver();
int registerbgidriver(void (*driver)());

void initgraph(int *graphdriver, int *graphmode, const char *pathtodriver);
void closegraph();
int graphresult();
const char *grapherrormsg(int errorcode);

void clearviewport();
void setcolor(int colour);
void setfillstyle(int pattern, int colour);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
void outtextxy(int x, int y, const char *text);
void putpixel(int x, int y, int colour);
unsigned getpixel(int x, int y);

// Image blocks in the planar layout of imageblock.h.
unsigned imagesize(int left, int top, int right, int bottom);
// Captures the rectangle into bitmap, which must hold imagesize() bytes.
// Pixels off the screen are captured as colour 0.
void getimage(int left, int top, int right, int bottom, void *bitmap);
// Paints the block with its top-left corner at (left, top), clipped to the
// screen. bitmapsize is how many bytes bitmap holds: a block whose header asks
// for more pixel data than that paints only the rows that are there.
void putimage(int left, int top, const void *bitmap, int op, size_t bitmapsize);
