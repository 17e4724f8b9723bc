// The 8 x 8 font of outtextxy: one glyph per printable ASCII character.
#pragma once

#include "platform/graphics.h"

constexpr int glyphsize = 8;

// Row bits of the character's glyph, top row first; bit 7 is the leftmost
// pixel. Characters outside printable ASCII show as blank.
const byte *glyph(unsigned char ch);
