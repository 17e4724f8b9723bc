// The window backend: shows the framebuffer and delivers key presses as
// console codes. The SDL window is one implementation; tests link a scripted
// one in its place.
#pragma once

#include "platform/graphics.h"

// The program's name, for its window, its message boxes and its messages.
constexpr const char *programname = "spritedit";

// Escape's code, which a close request gives too: the editor saves and ends.
constexpr byte escapecode = 0x1B;

// A rectangle of screen pixels, both corners included; empty when right < left.
struct screenrect {
    int left, top, right, bottom;
};

// Opens the window that shows framebuffer (screenwidth x screenheight colour
// indices, row by row). On failure writes the reason into why and returns false.
bool openwindow(const byte *framebuffer, char *why, size_t whysize);

// Shows the part of the framebuffer that changed.
void presentwindow(screenrect dirty);

// Waits for the next key press, writes its console codes (at most max) into
// codes and returns how many, at least one. A close request or a termination
// signal gives escapecode, and so does a window that is lost. With timeoutms of 0 or
// more it gives up after that many milliseconds and returns 0; a negative
// timeoutms waits for ever.
int waitkey(byte codes[], int max, int timeoutms);

// Why the last window went away without being closed (its display's connection
// broke, or another program destroyed it), or nullptr. From then on waitkey
// gives escapecode at once, and nothing touches the display again.
const char *windowlost();

// The window's title: what is edited, where. May come before the window
// opens (it takes the title then) or while it is open.
void titlewindow(const char *title);

void closewindow();

// Whether messages that end the program also go to a message box (the
// --dialogs option); off until asked for.
void allowdialogs(bool allowed);

// Shows message in a message box and returns once it is dismissed, when
// dialogs are allowed, standard error is not a terminal (where it would have
// been seen already) and a display is named; otherwise returns at once.
void showmessage(const char *message);
