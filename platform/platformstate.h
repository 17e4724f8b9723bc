// The platform layer's state, all in one place: the framebuffer, the drawing
// settings, the part of the screen not yet shown, and the key codes read but
// not yet handed out. Only platform code and its tests include this.
#pragma once

#include "platform/graphics.h"
#include "platform/window.h"

constexpr int keyqueuesize = 16;

struct platformstate {
    byte framebuffer[screenheight][screenwidth];
    bool driverregistered;
    bool initialised;
    int drawcolour;
    int fillcolour;
    int lasterror;
    screenrect dirty; // changed since the last present
    byte keycodes[keyqueuesize];
    int keycount; // codes in keycodes
    int keynext;  // the next one to hand out
};

extern platformstate platform;

constexpr screenrect emptyrect = {0, 0, -1, -1};

// Ends the program with the interface's message when graphics is not set up.
void requiregraphics();
