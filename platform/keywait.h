// Waiting for a key for a limited time, for a program that has something to
// do when the keyboard stays idle. getch itself always waits for a key.
#pragma once

// Shows what changed on screen, then waits at most timeoutms milliseconds for
// a key press. True when getch has a code ready; false when the time ran out.
bool keyready(int timeoutms);
