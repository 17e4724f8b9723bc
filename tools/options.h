// spritetool's command line: its commands, their options and help, read into
// what a command needs to run.
#pragma once

#include <string>
#include <vector>

#include "tools/sheet.h"

enum class commandname { exportobjects, importobjects, show, check, history, restore };
enum class outputformat { png, c };

struct options {
    commandname command = commandname::show;
    std::vector<std::string> files;
    std::string output;
    sheetlayout layout = sheetlayout::grid;
    int scale = 1;
    outputformat format = outputformat::png;
    bool nearest = false;
    bool force = false;
    // history --show N and restore N: the state, 0 the newest; -1 when not given.
    int state = -1;
    // restore --objects LIST: bit n for object n.
    unsigned objectmask = 0xFFFF;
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
