// Turning framebuffer pixels into 32-bit window pixels at a whole-number
// scale. Shared by the SDL window and the scripted backend, so that the
// benchmark measures the same conversion the window does.
#pragma once

#include <cstdint>

#include "platform/window.h"

// The largest whole scale at which the screen fits in width x height, at least 1.
int fitscale(int width, int height);

// The scale a new window opens at on a desktop with usablewidth x
// usableheight free for windows: the largest whole one that leaves the window
// within 85 % of that area each way, at least 1.
int openingscale(int usablewidth, int usableheight);

// Writes the framebuffer pixels of rect, each as a scale x scale square of
// colours[index], into dest: a 32-bit image whose pixel (0, 0) is screen
// pixel (0, 0), pitch pixels per row.
void scalerect(const byte *framebuffer, screenrect rect, const uint32_t colours[colourcount],
               uint32_t *dest, int pitch, int scale);
