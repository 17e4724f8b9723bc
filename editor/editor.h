// The editor: start-up, the key loop and close-down.
#pragma once

#include "platform/graphics.h"

// Runs the editor on the object file at path (OBJECTS.DAT in it, when it is a
// directory) and returns the exit status: 0, or 1 when the file was refused
// or could not be saved. idlesavesfile chooses where unsaved edits go a
// second after the first: a recovery copy beside the file, or (where a
// window can close without a save, as a browser tab does) the file itself.
int spritedit(const char *path, bool idlesavesfile);

// spritedit on ./OBJECTS.DAT with a recovery copy.
int spritedit();

// One iteration of the key loop: show the cursor, read a key, hide the
// cursor, carry out the key. Returns the key's code.
byte edititeration(byte &objnum, byte &x, byte &y, unsigned &colour);
