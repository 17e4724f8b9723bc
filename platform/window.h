// The window backend: shows the framebuffer and delivers key presses as
// console codes. The SDL window is one implementation; tests link a scripted
// one in its place.
#pragma once

#include "platform/graphics.h"

// A rectangle of screen pixels, both corners included; empty when right < left.
struct screenrect {
    int left, top, right, bottom;
};

// Opens the window that shows framebuffer (screenwidth x screenheight colour
// indices, row by row). On failure writes the reason into why and returns false.
bool openwindow(const byte *framebuffer, char *why, size_t whysize);

// Shows the part of the framebuffer that changed.
void presentwindow(screenrect dirty);

// Blocks until the next key press, writes its console codes (at most max) into
// codes and returns how many. A close request or a termination signal gives 27.
int waitkey(byte codes[], int max);

void closewindow();
