// show's two ways of drawing the objects: colour half blocks for a terminal,
// and hex digits for a pipe or when NO_COLOR asks for no colour.
#pragma once

#include <string>

#include "tools/image.h"

// Whether standard output is a terminal and NO_COLOR does not forbid colour.
bool colourwanted();

// Each object as "object N" and sixteen lines of sixteen hex digits.
std::string hexlisting(const bytes &objects);

// The width of the terminal on standard output; when it tells none, COLUMNS,
// and failing that 80.
int terminalcolumns();

// How many objects fit side by side in columns, two columns apart: at least
// one, at most all sixteen.
int objectsperrow(int columns);

// The objects in bands of perrow side by side, two pixel rows per line of
// 24-bit colour upper half blocks.
std::string colourbands(const bytes &objects, int perrow);

// An image of even height as lines of 24-bit colour upper half blocks, two
// pixel rows a line.
std::string colourlines(const indexedimage &image);

// An image as lines of hex digits, one colour index each.
std::string hexlines(const indexedimage &image);

// Moves the cursor up lines lines, to draw over what was drawn there.
std::string cursorup(int lines);

// Clears a line from the cursor to its end.
constexpr const char *clearlineend = "\x1b[K";
