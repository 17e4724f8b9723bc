// The sixteen EGA colours as the editor shows them: shared by the windows,
// the scripted backend and spritetool's PNG palette.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

// The default palette's EGA rgbRGB value of each colour index.
extern const byte egapalette[colourcount];

// 0xRRGGBB of an rgbRGB value: each channel is 0xAA for its primary bit
// plus 0x55 for its secondary bit.
uint32_t egatorgb(byte rgbRGB);
