// show's two ways of drawing the objects: colour half blocks for a terminal,
// and hex digits for a pipe or when NO_COLOR asks for no colour.
#pragma once

#include <string>

#include "tools/image.h"

// Whether standard output is a terminal and NO_COLOR does not forbid colour.
bool colourwanted();

// Each object as "object N" and sixteen lines of sixteen hex digits.
std::string hexlisting(const bytes &objects);

// The objects in bands side by side, two pixel rows per line of 24-bit colour
// upper half blocks.
std::string colourbands(const bytes &objects);
