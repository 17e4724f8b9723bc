// The scripted window backend: stands in for the SDL window in tests. Keys
// come from a script; presents are counted and drawn into a 2x image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

constexpr int scriptedscale = 2;

// Marks in a script, besides key codes: a timed wait that runs out here (a
// waitkey without a timeout waits on past it), and the display lost here.
constexpr int scriptedidle = -1;
constexpr int scriptedlost = -2;
constexpr const char *scriptedlostreason = "connection to :scripted broken";

// The codes the following waitkey calls return, one per call. When the
// script runs out, waitkey gives escapecode, as a closed window does. Unless told
// not to (a benchmark), each waitkey keeps a copy of the screen.
void scriptkeys(const std::vector<int> &codes, bool keepscreens = true);

// The timeout of each wait since the last scriptkeys; -1 for none.
const std::vector<int> &waittimeouts();

// The window's title, as last given to titlewindow (before or after opening).
const std::string &lasttitle();

// How many scripted codes have not been read yet.
size_t keysleft();

// Runs action once when the script has run out, before waitkey gives escapecode:
// a test's way to change the world while the editor waits.
void scriptatend(void (*action)());

// The framebuffer as it was at each waitkey since the last scriptkeys.
const std::vector<std::vector<byte>> &screensatwait();

// Makes the next openwindow fail with this reason.
void scriptopenfailure(const char *why);

int presentcount();
screenrect lastpresent();

// The window's pixels at scriptedscale, (640 x 2) per row.
const uint32_t *windowpixels();

// Whether dialogs were allowed, and the messages shown since the last
// scriptkeys (whether or not dialogs were allowed: the window decides).
bool dialogsallowed();
const std::vector<std::string> &messagesshown();
