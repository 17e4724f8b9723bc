// OBJECTS.DAT in the current directory, moved to and from the sixteen object
// frames on screen one block at a time.
#pragma once

#include <cstddef>

// Paints the sixteen frame interiors from OBJECTS.DAT. A missing file is a
// first run: the frames stay colour 0. A file outside the format is refused:
// false, and message says what is wrong with it.
bool loadobjects(char *message, size_t messagesize);

// Captures the sixteen frame interiors and replaces OBJECTS.DAT with them.
// When that fails the old file stays as it was, the objects go to a rescue
// file, and message says what failed and where the objects are.
bool saveobjects(char *message, size_t messagesize);
