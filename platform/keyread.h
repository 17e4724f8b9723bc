// The key read: one console code per call.
#pragma once

// Shows what changed on screen, then blocks until a code is available.
// A key without a character yields 0 and, on the next call, its extended code.
int getch();
