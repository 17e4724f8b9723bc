// spritetool's commands: each one's word, usage line and help, and what it
// accepts. The parser (options.cpp) reads the command line against these.
#pragma once

#include <string>

#include "tools/options.h"

// The options a command may take, one bit each.
enum optionbit : unsigned {
    takesoutput = 1,
    takeslayout = 2,
    takesscale = 4,
    takesformat = 8,
    takesnearest = 16,
    takesforce = 32,
    takessample = 64,
    takesunsaved = 128,
    takesname = 256,
    takesmask = 512,
    takespixels = 1024,
    takesobjects = 2048,
    takeshorizontal = 4096,
    takesvertical = 8192,
    takescolour = 16384,
    takestransparent = 32768,
    takesanimate = 65536,
    takesfps = 131072,
    takestile = 262144,
    takesshow = 524288,
};

// Whether a command reads a file named on its command line.
enum class fileargument { none, optional, required };

struct command {
    commandname name;
    const char *word;
    const char *usage;
    const char *help;
    unsigned accepts;
    fileargument file;
    // The numbers before the file: how many, how many of them are object
    // numbers (the rest are offsets), and their names for messages.
    int numbers = 0;
    int objectnumbers = 0;
    const char *numbernames = "";
    const char *othernumbers = "offsets"; // what numbers that are not objects are
};

// The command named word, or nullptr.
const command *findcommand(const std::string &word);

// A command's --help: its usage line and help.
std::string commandhelp(const command &which);

// The usage line for a command line without a command.
extern const char *const toolusage;

// spritetool --help: every command's usage line.
std::string toolhelp();
