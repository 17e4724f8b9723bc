// The editor's screen: the editing grid, the sixteen object frames, the
// instructions and the colour strip. The frames are the object store.
// Object numbers, x, y and colours all run from 0 to 15; callers keep them
// there, and a value outside is asserted as a programmer error.
#pragma once

#include "platform/graphics.h"

// The store's objects, each a square of pixels this many on a side.
constexpr int objectcount = 16;
constexpr int objectside = 16;

// Top-left corner of object objnum's frame interior.
int objectleft(byte objnum);
int objecttop(byte objnum);

void setupscreen();
unsigned getpoint(byte objnum, byte x, byte y);
void putpoint(byte objnum, byte x, byte y, unsigned colour);
void clearobj(byte objnum, unsigned colour);
void setupobj(byte objnum);
