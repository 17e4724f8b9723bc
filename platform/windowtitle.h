// The window's title: what is being edited, where.
#pragma once

#include <string>

// "spritedit — DIRECTORY/FILENAME", with home (when given) shortened to ~
// and " (recovered)" after it when recovered. directory may be empty when
// the working directory is unknown; the file then goes by its name alone.
// The result is valid UTF-8 whatever bytes the directory holds.
std::string windowtitle(const char *directory, const char *filename, const char *home,
                        bool recovered);
