// Real time and actions between the scripted window's keys, for tests that
// need them: linked with -Wl,--wrap=waitkey, so that each wait of the editor
// passes through here before the scripted backend answers it.
#pragma once

#include <cstddef>

// From now on each scripted code arrives intervalms after the one before (0:
// at once, as the scripted backend gives them); a timed wait that runs out
// first returns no key, as a real window's would.
void pacekeys(int intervalms);

// Runs action once, at the start of wait number index (0 is the first wait
// after the last pacekeys).
void atwait(size_t index, void (*action)());

// Milliseconds on the monotonic clock, the editor's own.
long long monotonicms();
