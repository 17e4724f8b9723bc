// The sixteen colours as the editor shows them, written as the palette files
// paint programs read.
#pragma once

#include <string>

#include "tools/image.h"
#include "tools/sheet.h"

// gpl: GIMP's text palette. pal: JASC-PAL (Paint Shop Pro; Aseprite, GrafX2
// and others read it). hex: one RRGGBB a line (Lospec). act: Adobe's colour
// table, 256 RGB triples.
enum class paletteformat { gpl, pal, hex, act };

// The format a file name's extension (".gpl", lower case) calls for; false
// when it names none.
bool paletteformatfor(const std::string &extension, paletteformat *format);

// The palette file's bytes.
bytes palettefile(const colourtable &colours, paletteformat format);
