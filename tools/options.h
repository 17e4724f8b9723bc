// spritetool's command line: its commands, their options and help, read into
// what a command needs to run.
#pragma once

#include <string>
#include <vector>

#include "tools/layouts.h"
#include "tools/objectedits.h"
#include "tools/palettefiles.h"
#include "tools/sheet.h"

enum class commandname {
    exportobjects,
    importobjects,
    show,
    check,
    palette,
    copy,
    swap,
    flip,
    rotate,
    shift,
    clear,
    history,
    restore
};
enum class outputformat { png, c, bin, gif };

struct options {
    commandname command = commandname::show;
    std::vector<std::string> files;
    std::string output;
    sheetlayout layout = sheetlayout::grid;
    int scale = 1;
    outputformat format = outputformat::png;
    bool nearest = false;
    cellsampling sampling = cellsampling::all;
    bool force = false;
    bool unsaved = false; // export the editor's recovery copy
    std::string name;     // of a C header's arrays; "" for the default
    bool mask = false;    // a C header's AND masks
    pixellayout pixels = pixellayout::planar;
    std::vector<int> objnums; // the objects an export writes, in order
    bool picked = false;      // objnums came from --objects
    paletteformat palette = paletteformat::gpl;
    bool transparent = false; // colour 0, in a PNG or GIF
    bool animate = false;     // frames holds the objects to play
    std::vector<int> frames;
    int fps = 8;
    int tile = -1; // show's object to repeat, or -1
    // An edit's object numbers and offsets, in the order its usage gives them.
    std::vector<int> numbers;
    flipaxis axis = flipaxis::horizontal;
    byte colour = 0; // clear's
    int state = -1;  // history --show's state, 0 the newest; -1 when not given
};

// What the command line asks for.
enum class request { run, help, version, misuse };

struct commandline {
    request what = request::misuse;
    options opts;
    // For misuse, what is wrong with the command line.
    std::string problem;
    // For help, the text to print; for misuse, the usage line to follow the problem.
    std::string text;
};

// Reads the arguments after the program's name.
commandline readcommandline(const std::vector<std::string> &args);
