// The key read: one console code per call.
#pragma once

// Shows what changed on screen, then blocks until a code is available.
// A key without a character yields 0 and, on the next call, its extended code.
int getch();

// For a program that has something to do when the keyboard stays idle: shows
// what changed, then waits at most timeoutms milliseconds for a key press.
// True when getch has a code ready; false when the time ran out.
bool keyready(int timeoutms);
