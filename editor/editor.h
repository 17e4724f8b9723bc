// The editor: start-up, the key loop and close-down.
#pragma once

#include "platform/graphics.h"

// Runs the editor on OBJECTS.DAT in the current directory and returns the
// exit status: 0, or 1 when the file was refused or could not be saved.
int spritedit();

// One iteration of the key loop: show the cursor, read a key, hide the
// cursor, carry out the key. Returns the key's code.
byte edititeration(byte &objnum, byte &x, byte &y, unsigned &colour);
