// The commands' options, usage lines and help, and the parser: one option
// table, checked per command, then the rules no single option can check.
#include "tools/options.h"

#include <cctype>

#include "tools/files.h"

namespace {

constexpr int maxexportscale = 32;

enum optionbit : unsigned {
    takesoutput = 1,
    takeslayout = 2,
    takesscale = 4,
    takesformat = 8,
    takesnearest = 16,
    takesforce = 32,
    takesshow = 64,
    takesobjects = 128,
};

struct command {
    commandname name;
    const char *word;
    const char *usage;
    const char *help;
    unsigned accepts;
    bool needsfile;
};

const command commands[] = {
    {commandname::exportobjects, "export",
     "spritetool export [FILE] -o OUT [--format png|c] [--layout grid|strip] [--scale N] "
     "[--force]",
     "Writes the sixteen objects of FILE (default OBJECTS.DAT) to OUT.\n"
     "\n"
     "  -o OUT            the file to write; - is standard output\n"
     "  --format png      a 16-colour indexed PNG sprite sheet (the format of OUT.png)\n"
     "  --format c        a C header (the format of OUT.h and OUT.c):\n"
     "                    static const unsigned char objects[16][134], each block\n"
     "                    exactly as stored, with a picture of each object\n"
     "  --layout grid     2 columns of 8 objects, 0 to 7 on the left, as the editor\n"
     "                    shows them: 32 x 128 pixels (the default)\n"
     "  --layout strip    objects 0 to 15 left to right: 256 x 16 pixels\n"
     "  --scale N         each pixel as an N x N square, N from 1 to 32\n"
     "  --force           replace OUT if it exists\n"
     "\n"
     "Without --format, OUT must end in .png, .h or .c. A file is replaced whole,\n"
     "never left half-written; a device or a FIFO is written to as it is.\n",
     takesoutput | takesformat | takeslayout | takesscale | takesforce, false},
    {commandname::importobjects, "import",
     "spritetool import IN.png -o FILE [--layout grid|strip] [--nearest] [--force]",
     "Reads a PNG sprite sheet and writes its sixteen objects to FILE as 16 x 16 blocks.\n"
     "\n"
     "  -o FILE           the object file to write, usually OBJECTS.DAT; - is\n"
     "                    standard output\n"
     "  --layout grid     the sheet is 2 columns of 8 objects (the default)\n"
     "  --layout strip    the sheet is objects 0 to 15 left to right\n"
     "  --nearest         take colours that are not one of the 16 as the nearest one\n"
     "  --force           replace FILE if it exists\n"
     "\n"
     "The sheet may be enlarged by a whole number, the same both ways; each cell is\n"
     "read at its centre. A fully transparent pixel is colour 0. Reading stops at\n"
     "the image's last row: anything after it is ignored.\n",
     takesoutput | takeslayout | takesnearest | takesforce, true},
    {commandname::show, "show", "spritetool show [FILE]",
     "Shows the sixteen objects of FILE (default OBJECTS.DAT) in the terminal, in\n"
     "colour, or as hex digits when standard output is not a terminal or NO_COLOR is set.\n",
     0, false},
    {commandname::check, "check", "spritetool check [FILE]",
     "Checks FILE (default OBJECTS.DAT) as the editor does when it loads it, and\n"
     "prints one line per problem, or \"ok\".\n",
     0, false},
    {commandname::history, "history", "spritetool history [FILE] [--show N]",
     "Lists the states of FILE (default OBJECTS.DAT) that its history keeps, newest\n"
     "first: the state's number (0 is the newest), when it was recorded, and which\n"
     "objects differ from FILE as it is now.\n"
     "\n"
     "  --show N          draws state N as show draws FILE\n"
     "\n"
     "The editor records the state it loads, each copy of unsaved edits it keeps,\n"
     "the state just before each fill, and each save.\n",
     takesshow, false},
    {commandname::restore, "restore", "spritetool restore N [FILE] [--objects LIST]",
     "Writes state N of FILE's history (see spritetool history) back into FILE\n"
     "(default OBJECTS.DAT), as a save: whole, or not at all.\n"
     "\n"
     "  --objects LIST    only these objects, e.g. 0,3-5; the others stay as FILE\n"
     "                    has them now\n"
     "\n"
     "What FILE held goes into the history first, so a restore can be undone by\n"
     "another. Refused while an editor has FILE open.\n",
     takesobjects, false},
};

constexpr const char *toolusage =
    "spritetool export|import|show|check|history|restore [ARGS] (see spritetool --help)";

struct optionname {
    const char *name;
    optionbit bit;
    bool takesvalue;
};

constexpr optionname optionnames[] = {
    {"-o", takesoutput, true},          {"--layout", takeslayout, true},
    {"--scale", takesscale, true},      {"--format", takesformat, true},
    {"--nearest", takesnearest, false}, {"--force", takesforce, false},
    {"--show", takesshow, true},        {"--objects", takesobjects, true},
};

// What the options said, before the rules that tie them together.
struct given {
    options opts;
    bool output = false;
    bool layout = false;
    bool scale = false;
    bool format = false;
};

commandline misuse(const std::string &problem, const char *usage) {
    commandline line;
    line.what = request::misuse;
    line.problem = problem;
    line.text = std::string("usage: ") + usage + "\n";
    return line;
}

commandline help(const std::string &text) {
    commandline line;
    line.what = request::help;
    line.text = text;
    return line;
}

std::string toolhelp() {
    std::string text = "usage: spritetool COMMAND [ARGS]\n"
                       "\n"
                       "Works on the sprite editor's OBJECTS.DAT: sixteen 16 x 16 objects.\n"
                       "\n";
    for (const command &each : commands)
        text += std::string("  ") + each.usage + "\n";
    return text +
           "\nspritetool COMMAND --help tells more. spritetool --version prints the version.\n";
}

const optionname *findoption(const std::string &name) {
    for (const optionname &each : optionnames) {
        if (name == each.name)
            return &each;
    }
    return nullptr;
}

bool parsescale(const std::string &text, int *scale) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *scale = std::stoi(text);
    return *scale >= 1 && *scale <= maxexportscale;
}

// A state's number: digits only, and small.
bool parsestate(const std::string &text, int *state) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *state = std::stoi(text);
    return true;
}

// One object number or a range of them, "3" or "3-5", into mask.
bool parseobjectrange(const std::string &text, unsigned *mask) {
    size_t dash = text.find('-');
    std::string first = text.substr(0, dash);
    std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    int from = 0, to = 0;
    if (!parsestate(first, &from) || !parsestate(last, &to) || from > to || to > 15)
        return false;
    for (int objnum = from; objnum <= to; objnum++)
        *mask |= 1u << objnum;
    return true;
}

// "0,3-5": object numbers and ranges, separated by commas.
bool parseobjectlist(const std::string &text, unsigned *mask) {
    *mask = 0;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        if (!parseobjectrange(text.substr(start, comma - start), mask))
            return false;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Stores one option's value; on a bad value says why.
bool setoption(const optionname &option, const std::string &value, given *seen, std::string *why) {
    options &opts = seen->opts;
    switch (option.bit) {
    case takesoutput:
        opts.output = value;
        seen->output = true;
        return true;
    case takeslayout:
        seen->layout = true;
        opts.layout = value == "strip" ? sheetlayout::strip : sheetlayout::grid;
        *why = "--layout takes grid or strip, not '" + value + "'";
        return value == "grid" || value == "strip";
    case takesscale:
        seen->scale = true;
        *why = "--scale takes a whole number from 1 to " + std::to_string(maxexportscale) +
               ", not '" + value + "'";
        return parsescale(value, &opts.scale);
    case takesformat:
        seen->format = true;
        opts.format = value == "c" ? outputformat::c : outputformat::png;
        *why = "--format takes png or c, not '" + value + "'";
        return value == "png" || value == "c";
    case takesnearest:
        opts.nearest = true;
        return true;
    case takesforce:
        opts.force = true;
        return true;
    case takesshow:
        *why = "--show takes the number of a state, not '" + value + "'";
        return parsestate(value, &opts.state);
    case takesobjects:
        *why = "--objects takes object numbers 0 to 15 and ranges, as 0,3-5, not '" + value + "'";
        return parseobjectlist(value, &opts.objectmask);
    }
    return false;
}

// Reads the option at args[*at], and its value from the next argument when
// it is not joined by '='.
bool parseoption(const command &which, const std::vector<std::string> &args, size_t *at,
                 given *seen, std::string *why) {
    const std::string &arg = args[*at];
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, arg.rfind("--", 0) == 0 ? equals : std::string::npos);
    const optionname *option = findoption(name);
    if (option == nullptr || !(which.accepts & option->bit)) {
        *why = "unknown option '" + arg + "' for " + which.word;
        return false;
    }
    std::string value;
    if (name.size() < arg.size()) {
        value = arg.substr(equals + 1);
    } else if (option->takesvalue) {
        if (++*at == args.size()) {
            *why = name + " needs a value";
            return false;
        }
        value = args[*at];
    }
    if (!option->takesvalue && name.size() < arg.size()) {
        *why = name + " takes no value";
        return false;
    }
    return setoption(*option, value, seen, why);
}

std::string lowercase(std::string text) {
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The part of a path's file name from its last dot, lower case; "" when the
// name has no dot but a leading one.
std::string extension(const std::string &path) {
    size_t name = path.find_last_of('/') + 1;
    size_t dot = path.find_last_of('.');
    return dot != std::string::npos && dot > name ? lowercase(path.substr(dot)) : "";
}

// Export's format: --format, else the output's extension.
bool chooseformat(const given &seen, outputformat *format, std::string *why) {
    const std::string &output = seen.opts.output;
    std::string ending = extension(output);
    if (seen.format)
        return true;
    if (ending == ".png")
        *format = outputformat::png;
    else if (ending == ".h" || ending == ".c")
        *format = outputformat::c;
    else if (output == standardoutputname)
        *why = "standard output needs --format png or --format c";
    else
        *why = "cannot tell the format from the name '" + output +
               "' (name it .png, .h or .c, or give --format png or --format c)";
    return ending == ".png" || ending == ".h" || ending == ".c";
}

// restore's first argument, the state to restore, taken from its files.
bool takestate(given *seen, std::string *why) {
    std::vector<std::string> &files = seen->opts.files;
    if (files.empty()) {
        *why = "restore needs the number of a state (spritetool history lists them)";
        return false;
    }
    *why = "restore takes the number of a state first, not '" + files[0] + "'";
    if (!parsestate(files[0], &seen->opts.state))
        return false;
    files.erase(files.begin());
    return true;
}

// Rules no single option can check.
bool checkcombination(const command &which, given *seen, std::string *why) {
    const options &opts = seen->opts;
    if (which.name == commandname::restore && !takestate(seen, why))
        return false;
    if (opts.files.size() > 1)
        *why =
            std::string(which.word) + " takes one file, given " + std::to_string(opts.files.size());
    else if (which.needsfile && opts.files.empty())
        *why = std::string(which.word) + " needs the PNG file to read";
    else if ((which.accepts & takesoutput) && !seen->output)
        *why = std::string(which.word) + " needs -o and the file to write";
    else if ((which.accepts & takesformat) && !chooseformat(*seen, &seen->opts.format, why))
        return false;
    else if (opts.format == outputformat::c && (seen->layout || seen->scale))
        *why =
            std::string(seen->layout ? "--layout" : "--scale") + " has no meaning for a C header";
    else
        return true;
    return false;
}

commandline readcommand(const command &which, const std::vector<std::string> &args) {
    given seen;
    seen.opts.command = which.name;
    std::string why;
    bool optionsended = false;
    for (size_t at = 1; at < args.size(); at++) {
        const std::string &arg = args[at];
        if (!optionsended && (arg == "--help" || arg == "-h"))
            return help(std::string("usage: ") + which.usage + "\n\n" + which.help);
        if (!optionsended && arg == "--") {
            optionsended = true;
        } else if (!optionsended && arg.size() > 1 && arg[0] == '-') {
            if (!parseoption(which, args, &at, &seen, &why))
                return misuse(why, which.usage);
        } else {
            seen.opts.files.push_back(arg);
        }
    }
    if (!checkcombination(which, &seen, &why))
        return misuse(why, which.usage);
    commandline line;
    line.what = request::run;
    line.opts = seen.opts;
    return line;
}

} // namespace

commandline readcommandline(const std::vector<std::string> &args) {
    if (args.empty())
        return misuse("no command given", toolusage);
    if (args[0] == "--help" || args[0] == "-h")
        return help(toolhelp());
    if (args[0] == "--version") {
        commandline line;
        line.what = request::version;
        return line;
    }
    for (const command &each : commands) {
        if (args[0] == each.word)
            return readcommand(each, args);
    }
    return misuse("unknown command '" + args[0] + "'", toolusage);
}
