// Time and actions between the scripted window's keys, for tests that need
// them: linked with -Wl,--wrap=_Z7waitkeyPhii (waitkey) and
// -Wl,--wrap=clock_gettime, so that each wait of the editor, and each look
// at its clock, passes through here first.
#pragma once

#include <cstddef>

// From now on each scripted code arrives intervalms after the one before (0:
// at once, as the scripted backend gives them); a timed wait that runs out
// first returns no key, as a real window's would. On a virtual clock no time
// really passes: the editor's monotonic clock is moved instead, exactly, and
// each key handed out takes handlingms of it, as drawing would.
void pacekeys(int intervalms, bool virtualclock = false, int handlingms = 0);

// Runs action once, at the start of wait number index (0 is the first wait
// after the last pacekeys).
void atwait(size_t index, void (*action)());

// Milliseconds on the editor's monotonic clock, virtual or not.
long long monotonicms();
