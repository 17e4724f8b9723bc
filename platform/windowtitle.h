// The window's title: what is being edited, where, and the editor's state.
#pragma once

#include <string>

// "spritedit — DIRECTORY/FILENAME — object 3, colour 10 (light green)", with
// home (when given) shortened to ~ and " (recovered)" after the file name
// when recovered. directory may be empty when the working directory is
// unknown; the file then goes by its name alone. The result is valid UTF-8
// whatever bytes the directory holds.
std::string composetitle(const char *directory, const char *filename, const char *home,
                         bool recovered, int objnum, unsigned colour);
