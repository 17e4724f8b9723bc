// The commands' options, usage lines and help, and the parser: one option
// table, checked per command, then the rules no single option can check.
#include "tools/options.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "objfile/objectformat.h"
#include "tools/cheader.h"
#include "tools/files.h"
#include "tools/numbers.h"

namespace {

constexpr int maxexportscale = 32;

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

constexpr int maxfps = 50;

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

// What every object edit's help ends with.
constexpr const char *editnote =
    "\n"
    "Objects are numbered 0 to 15. A smaller block keeps its size. FILE is replaced\n"
    "whole, never left half-written, and not while an editor holds it or its\n"
    "unsaved edits wait in a recovery copy beside it. FILE's history records it\n"
    "before and after: spritetool restore 1 undoes the edit.\n";

const command commands[] = {
    {commandname::exportobjects, "export",
     "spritetool export [FILE] -o OUT [--format png|gif|c|bin] [--layout grid|strip] "
     "[--scale N] [--objects LIST] [--transparent] [--animate LIST [--fps N]] [--name NAME] "
     "[--mask] [--pixels planar|chunky4|chunky8] [--unsaved] [--force]",
     "Writes the sixteen objects of FILE (default OBJECTS.DAT) to OUT.\n"
     "\n"
     "  -o OUT            the file to write; - is standard output\n"
     "  --format png      a 16-colour indexed PNG sprite sheet (the format of OUT.png)\n"
     "  --format gif      the sheet as a GIF, or with --animate an animation (the\n"
     "                    format of OUT.gif)\n"
     "  --format c        a C header (the format of OUT.h and OUT.c):\n"
     "                    static const unsigned char objects[16][134], each block\n"
     "                    exactly as stored, with a picture of each object\n"
     "  --format bin      the objects' bytes one after the other, nothing else (the\n"
     "                    format of OUT.bin)\n"
     "  --layout grid     2 columns of 8 objects, 0 to 7 on the left, as the editor\n"
     "                    shows them: 32 x 128 pixels (the default)\n"
     "  --layout strip    objects 0 to 15 left to right: 256 x 16 pixels\n"
     "  --scale N         each pixel as an N x N square, N from 1 to 32\n"
     "  --objects LIST    only these objects, in this order, as 0-3,8 or 5,4: a sheet\n"
     "                    then holds them left to right\n"
     "  --transparent     colour 0 is transparent in a PNG or GIF\n"
     "  --animate LIST    a GIF that plays these objects in this order, looping\n"
     "  --fps N           frames a second, 1 to 50 (default 8)\n"
     "  --name NAME       a C header's array is NAME, its include guard\n"
     "                    SPRITETOOL_NAME_H (the default array is objects)\n"
     "  --mask            a C header also holds NAME_mask, an AND mask per object:\n"
     "                    colour 15 where the object is colour 0, 0 elsewhere\n"
     "  --pixels planar   C and bin: each object as the image block stored, 134\n"
     "                    bytes (the default)\n"
     "  --pixels chunky4  two pixels a byte, the left in the high nibble, 128 bytes\n"
     "  --pixels chunky8  one pixel a byte, 256 bytes\n"
     "  --unsaved         export the edits an editor has not saved yet, from its\n"
     "                    recovery copy .NAME.recovery beside FILE\n"
     "  --force           replace OUT if it exists\n"
     "\n"
     "Without --format, OUT must end in .png, .gif, .h, .c or .bin. A file is\n"
     "replaced whole, never left half-written; a device or a FIFO is written to as\n"
     "it is. While an editor holds unsaved edits, export says so on standard error.\n",
     takesoutput | takesformat | takeslayout | takesscale | takesobjects | takestransparent |
         takesanimate | takesfps | takesname | takesmask | takespixels | takesunsaved | takesforce,
     fileargument::optional},
    {commandname::importobjects, "import",
     "spritetool import IN.png -o FILE [--layout grid|strip] [--sample all|centre] [--nearest] "
     "[--force]",
     "Reads a PNG sprite sheet and writes its sixteen objects to FILE as 16 x 16 blocks.\n"
     "\n"
     "  -o FILE           the object file to write, usually OBJECTS.DAT; a\n"
     "                    directory means the OBJECTS.DAT in it; - is standard output\n"
     "  --layout grid     the sheet is 2 columns of 8 objects (the default)\n"
     "  --layout strip    the sheet is objects 0 to 15 left to right\n"
     "  --sample all      every pixel of an enlarged sheet's cell must be one colour;\n"
     "                    a cell of two colours is an error (the default)\n"
     "  --sample centre   read each cell at its centre pixel only, passing over the\n"
     "                    blurred edges a smoothing resize leaves\n"
     "  --nearest         take colours that are not one of the 16 as the nearest one\n"
     "  --force           replace FILE if it exists\n"
     "\n"
     "The sheet may be enlarged by a whole number, the same both ways. A fully\n"
     "transparent pixel is colour 0. Reading stops at the image's last row:\n"
     "anything after it is ignored.\n",
     takesoutput | takeslayout | takessample | takesnearest | takesforce, fileargument::required},
    {commandname::palette, "palette", "spritetool palette -o FILE [--force]",
     "Writes the sixteen colours as the editor shows them to FILE, a palette for\n"
     "paint programs, in the format its name ends in:\n"
     "\n"
     "  .gpl              GIMP palette\n"
     "  .pal              JASC-PAL (Paint Shop Pro, Aseprite, GrafX2)\n"
     "  .hex              one RRGGBB a line (Lospec)\n"
     "  .act              Adobe colour table, 768 bytes\n"
     "\n"
     "  -o FILE           the file to write\n"
     "  --force           replace FILE if it exists\n",
     takesoutput | takesforce, fileargument::none},
    {commandname::show, "show", "spritetool show [FILE] [--tile N | --animate LIST [--fps N]]",
     "Shows the sixteen objects of FILE (default OBJECTS.DAT) in the terminal, in\n"
     "colour, or as hex digits when standard output is not a terminal or NO_COLOR is set.\n"
     "\n"
     "  --tile N          object N repeated 3 x 3, to see a tile's seams\n"
     "  --animate LIST    plays these objects in this order, as 0-3 or 0,1,2,1,\n"
     "                    over and over until interrupted (a terminal only)\n"
     "  --fps N           frames a second, 1 to 50 (default 8)\n",
     takestile | takesanimate | takesfps, fileargument::optional},
    {commandname::check, "check", "spritetool check [FILE]",
     "Checks FILE (default OBJECTS.DAT) as the editor does when it loads it, and\n"
     "prints one line per problem, or \"ok\".\n",
     0, fileargument::optional},
    {commandname::copy, "copy", "spritetool copy SRC DST [FILE]",
     "Copies object SRC over object DST in FILE (default OBJECTS.DAT).\n", 0,
     fileargument::optional, 2, 2, "SRC and DST"},
    {commandname::swap, "swap", "spritetool swap A B [FILE]",
     "Swaps objects A and B in FILE (default OBJECTS.DAT).\n", 0, fileargument::optional, 2, 2,
     "A and B"},
    {commandname::flip, "flip", "spritetool flip N --horizontal|--vertical [FILE]",
     "Mirrors object N of FILE (default OBJECTS.DAT) left to right (--horizontal) or\n"
     "top to bottom (--vertical).\n",
     takeshorizontal | takesvertical, fileargument::optional, 1, 1, "N"},
    {commandname::rotate, "rotate", "spritetool rotate N [FILE]",
     "Turns object N of FILE (default OBJECTS.DAT) 90 degrees clockwise. A block\n"
     "that is not square cannot turn in place and is refused.\n",
     0, fileargument::optional, 1, 1, "N"},
    {commandname::shift, "shift", "spritetool shift N DX DY [FILE]",
     "Moves the pixels of object N of FILE (default OBJECTS.DAT) DX right and DY\n"
     "down (negative: left and up); what leaves one edge comes back at the other.\n",
     0, fileargument::optional, 3, 1, "N, DX and DY"},
    {commandname::clear, "clear", "spritetool clear N [--colour C] [FILE]",
     "Sets every pixel of object N of FILE (default OBJECTS.DAT) to colour C, 0 to\n"
     "15 (default 0).\n",
     takescolour, fileargument::optional, 1, 1, "N"},
    {commandname::history, "history", "spritetool history [FILE] [--show N]",
     "Lists the states of FILE (default OBJECTS.DAT) that its history keeps, newest\n"
     "first: the state's number (0 is the newest), when it was recorded, and which\n"
     "objects differ from FILE as it is now.\n"
     "\n"
     "  --show N          draws state N as show draws FILE\n"
     "\n"
     "The editor records the state it loads, each copy of unsaved edits it keeps,\n"
     "the state just before each fill, and each save.\n",
     takesshow, fileargument::optional},
    {commandname::restore, "restore", "spritetool restore N [FILE] [--objects LIST]",
     "Writes state N of FILE's history (see spritetool history) back into FILE\n"
     "(default OBJECTS.DAT), as a save: whole, or not at all.\n"
     "\n"
     "  --objects LIST    only these objects, as 0,3-5; the others stay as FILE has\n"
     "                    them now\n"
     "\n"
     "What FILE held goes into the history first, so a restore can be undone by\n"
     "another. Refused while an editor has FILE open or its unsaved edits wait in\n"
     "a recovery copy.\n",
     takesobjects, fileargument::optional, 1, 0,
     "N, the number of a state (spritetool history lists them)", "state numbers"},
};

constexpr const char *toolusage = "spritetool COMMAND [ARGS] (see spritetool --help)";

struct optionname {
    const char *name;
    optionbit bit;
    bool takesvalue;
};

constexpr optionname optionnames[] = {
    {"-o", takesoutput, true},
    {"--layout", takeslayout, true},
    {"--scale", takesscale, true},
    {"--format", takesformat, true},
    {"--nearest", takesnearest, false},
    {"--force", takesforce, false},
    {"--sample", takessample, true},
    {"--unsaved", takesunsaved, false},
    {"--name", takesname, true},
    {"--mask", takesmask, false},
    {"--pixels", takespixels, true},
    {"--objects", takesobjects, true},
    {"--horizontal", takeshorizontal, false},
    {"--vertical", takesvertical, false},
    {"--colour", takescolour, true},
    {"--transparent", takestransparent, false},
    {"--animate", takesanimate, true},
    {"--fps", takesfps, true},
    {"--tile", takestile, true},
    {"--show", takesshow, true},
};

// What the options said, before the rules that tie them together.
struct given {
    options opts;
    bool output = false;
    bool layout = false;
    bool scale = false;
    bool format = false;
    bool pixels = false;
    bool axis = false;
    bool fps = false;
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
                       "FILE is read as the editor reads its path: a directory means the\n"
                       "OBJECTS.DAT in it, any other path the file itself.\n"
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

bool parsepixels(const std::string &text, pixellayout *layout) {
    *layout = text == "chunky4"   ? pixellayout::chunky4
              : text == "chunky8" ? pixellayout::chunky8
                                  : pixellayout::planar;
    return text == "planar" || text == "chunky4" || text == "chunky8";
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
        opts.format = value == "c"     ? outputformat::c
                      : value == "bin" ? outputformat::bin
                      : value == "gif" ? outputformat::gif
                                       : outputformat::png;
        *why = "--format takes png, gif, c or bin, not '" + value + "'";
        return value == "png" || value == "gif" || value == "c" || value == "bin";
    case takessample:
        opts.sampling = value == "centre" ? cellsampling::centre : cellsampling::all;
        *why = "--sample takes all or centre, not '" + value + "'";
        return value == "all" || value == "centre";
    case takesnearest:
        opts.nearest = true;
        return true;
    case takesforce:
        opts.force = true;
        return true;
    case takesunsaved:
        opts.unsaved = true;
        return true;
    case takesname:
        opts.name = value;
        return checkarrayname(value, why);
    case takesmask:
        opts.mask = true;
        return true;
    case takespixels:
        seen->pixels = true;
        *why = "--pixels takes planar, chunky4 or chunky8, not '" + value + "'";
        return parsepixels(value, &opts.pixels);
    case takeshorizontal:
    case takesvertical:
        *why = "give one of --horizontal and --vertical";
        if (seen->axis)
            return false;
        seen->axis = true;
        opts.axis = option.bit == takesvertical ? flipaxis::vertical : flipaxis::horizontal;
        return true;
    case takescolour:
        *why = "--colour takes a colour from 0 to 15, not '" + value + "'";
        int colour;
        if (!parseinteger(value, &colour) || colour < 0 || colour >= colourcount)
            return false;
        opts.colour = byte(colour);
        return true;
    case takestransparent:
        opts.transparent = true;
        return true;
    case takesanimate:
        opts.animate = true;
        *why = "--animate takes object numbers 0 to 15 and ranges, as 0-3,8, not '" + value + "'";
        return parseobjectlist(value, &opts.frames);
    case takesfps:
        seen->fps = true;
        *why = "--fps takes a whole number from 1 to " + std::to_string(maxfps) + ", not '" +
               value + "'";
        return parseinteger(value, &opts.fps) && opts.fps >= 1 && opts.fps <= maxfps;
    case takestile:
        *why = "--tile takes an object number from 0 to 15, not '" + value + "'";
        return parseobjnum(value, &opts.tile);
    case takesshow:
        *why = "--show takes the number of a state, not '" + value + "'";
        return parseinteger(value, &opts.state) && opts.state >= 0;
    case takesobjects:
        opts.picked = true;
        *why = "--objects takes object numbers 0 to 15 and ranges, as 0-3,8, not '" + value + "'";
        return parseobjectlist(value, &opts.objnums);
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
    else if (ending == ".bin")
        *format = outputformat::bin;
    else if (ending == ".gif")
        *format = outputformat::gif;
    else if (output == standardoutputname)
        *why = "standard output needs --format png, gif, c or bin";
    else
        *why = "cannot tell the format from the name '" + output +
               "' (name it .png, .gif, .h, .c or .bin, or give --format)";
    return ending == ".png" || ending == ".gif" || ending == ".h" || ending == ".c" ||
           ending == ".bin";
}

// An option given that the chosen format has no use for, or nullptr.
const char *unusedoption(const given &seen) {
    const options &opts = seen.opts;
    bool image = opts.format == outputformat::png || opts.format == outputformat::gif;
    if (!image && seen.layout)
        return "--layout";
    if (!image && seen.scale)
        return "--scale";
    if (!image && opts.transparent)
        return "--transparent";
    if (image && seen.pixels)
        return "--pixels";
    if (opts.format != outputformat::gif && opts.animate)
        return "--animate";
    if (opts.format != outputformat::c && !opts.name.empty())
        return "--name";
    if (opts.format != outputformat::c && opts.mask)
        return "--mask";
    return nullptr;
}

const char *formatname(outputformat format) {
    return format == outputformat::png   ? "a PNG sheet"
           : format == outputformat::gif ? "a GIF"
           : format == outputformat::c   ? "a C header"
                                         : "a binary file";
}

// The palette's format, from the output's extension.
bool choosepalette(const given &seen, paletteformat *format, std::string *why) {
    *why = "cannot tell the palette format from the name '" + seen.opts.output +
           "' (name it .gpl, .pal, .hex or .act)";
    return paletteformatfor(extension(seen.opts.output), format);
}

// Moves the command's leading numbers from files to numbers.
bool takenumbers(const command &which, options *opts, std::string *why) {
    if (int(opts->files.size()) < which.numbers) {
        *why = std::string(which.word) + " needs " + which.numbernames;
        return false;
    }
    for (int at = 0; at < which.numbers; at++) {
        const std::string &text = opts->files[at];
        int value = 0;
        bool object = at < which.objectnumbers;
        *why = object ? "object numbers are 0 to 15, not '" + text + "'"
                      : std::string(which.othernumbers) + " are whole numbers, not '" + text + "'";
        if (!(object ? parseobjnum(text, &value) : parseinteger(text, &value)))
            return false;
        opts->numbers.push_back(value);
    }
    opts->files.erase(opts->files.begin(), opts->files.begin() + which.numbers);
    return true;
}

// The files named, after the numbers.
bool checkfiles(const command &which, const options &opts, std::string *why) {
    if (which.file == fileargument::none && !opts.files.empty())
        *why = std::string(which.word) + " takes no file, given '" + opts.files[0] + "'";
    else if (opts.files.size() > 1)
        *why =
            std::string(which.word) + " takes one file, given " + std::to_string(opts.files.size());
    else if (which.file == fileargument::required && opts.files.empty())
        *why = std::string(which.word) + " needs the PNG file to read";
    else
        return true;
    return false;
}

// Rules no single option can check.
bool checkcombination(const command &which, given *seen, std::string *why) {
    const options &opts = seen->opts;
    if (!takenumbers(which, &seen->opts, why) || !checkfiles(which, opts, why))
        return false;
    if ((which.accepts & takesoutput) && !seen->output)
        *why = std::string(which.word) + " needs -o and the file to write";
    else if ((which.accepts & takesformat) && !chooseformat(*seen, &seen->opts.format, why))
        return false;
    else if (which.name == commandname::palette && !choosepalette(*seen, &seen->opts.palette, why))
        return false;
    else if ((which.accepts & takesformat) && unusedoption(*seen) != nullptr)
        *why = std::string(unusedoption(*seen)) + " has no meaning for " + formatname(opts.format);
    else if (opts.picked && seen->layout)
        *why = "--layout has no meaning with --objects: the sheet holds them left to right";
    else if (opts.animate && (opts.picked || seen->layout))
        *why = std::string(opts.picked ? "--objects" : "--layout") +
               " has no meaning with --animate: its list gives the frames";
    else if (seen->fps && !opts.animate)
        *why = "--fps needs --animate";
    else if (opts.animate && opts.tile >= 0)
        *why = "give one of --tile and --animate";
    else if (which.name == commandname::flip && !seen->axis)
        *why = "flip needs --horizontal or --vertical";
    else
        return true;
    return false;
}

commandline readcommand(const command &which, const std::vector<std::string> &args) {
    given seen;
    seen.opts.command = which.name;
    seen.opts.objnums.resize(objectcount);
    std::iota(seen.opts.objnums.begin(), seen.opts.objnums.end(), 0);
    std::string why;
    bool optionsended = false;
    for (size_t at = 1; at < args.size(); at++) {
        const std::string &arg = args[at];
        if (!optionsended && (arg == "--help" || arg == "-h"))
            return help(std::string("usage: ") + which.usage + "\n\n" + which.help +
                        (which.objectnumbers > 0 ? editnote : ""));
        if (!optionsended && arg == "--") {
            optionsended = true;
        } else if (!optionsended && arg.size() > 1 && arg[0] == '-' &&
                   !std::isdigit(static_cast<unsigned char>(arg[1]))) {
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
