// The scripted window backend: stands in for the SDL window in tests. Keys
// come from a script; presents are counted and drawn into a 2x image.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

constexpr int scriptedscale = 2;

// The codes the following waitkey calls return, one per call. When the
// script runs out, waitkey gives 27, as a closed window does.
void scriptkeys(const std::vector<int> &codes);

// Makes the next openwindow fail with this reason.
void scriptopenfailure(const char *why);

int presentcount();
screenrect lastpresent();

// The window's pixels at scriptedscale, (640 x 2) per row.
const uint32_t *windowpixels();
