// The program's icon: 16 x 16 pixel art in the sixteen colours, shared by
// the window and the generator of the installed PNG icons.
#pragma once

#include "platform/graphics.h"

constexpr int iconart = 16;            // the art is iconart x iconart pixels
constexpr byte icontransparent = 0xFF; // a pixel that is not drawn

// The colour index of art pixel (x, y), or icontransparent.
byte iconpixel(int x, int y);

// The icon as a size x size image of colour indices, row by row: the art at
// the largest whole scale that fits (so the pixels stay crisp), centred,
// transparent around. size is at least iconart.
void iconimage(int size, byte *pixels);
