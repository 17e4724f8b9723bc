// The command line's parser: one option table, checked against what the
// command accepts (commands.h), then the rules no single option can check.
#include "tools/options.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "objfile/objectformat.h"
#include "tools/cheader.h"
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/numbers.h"

namespace {

// The upper bounds of --scale and --fps.
constexpr int maxexportscale = 32;
constexpr int maxfps = 50;

// One row of the option table: its spelling, the bit tested against a command's accepts mask, and
// whether it takes a value.
struct optionname {
    const char *name;
    optionbit bit;
    bool takesvalue;
};

// Searched linearly for an exact match. An option is usable only when it is listed here and its
// bit is set in the command's accepts.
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
    // The flags record whether an option appeared at all, for the options whose stored value
    // cannot show that. unusedoption and checkcombination read them.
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

const optionname *findoption(const std::string &name) {
    for (const optionname &each : optionnames) {
        if (name == each.name)
            return &each;
    }
    return nullptr;
}

// One or two digits, then 1 to maxexportscale: "0", "040" and "33" are refused.
bool parsescale(const std::string &text, int *scale) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *scale = std::stoi(text);
    return *scale >= 1 && *scale <= maxexportscale;
}

// Unknown text is stored as planar, but the false return makes the caller refuse it.
bool parsepixels(const std::string &text, pixellayout *layout) {
    *layout = text == "chunky4"   ? pixellayout::chunky4
              : text == "chunky8" ? pixellayout::chunky8
                                  : pixellayout::planar;
    return text == "planar" || text == "chunky4" || text == "chunky8";
}

// Stores one option's value; on a bad value says why.
bool setoption(const optionname &option, const std::string &value, given *seen, std::string *why) {
    // Each case stores the value and sets *why before returning its check, so *why means something
    // only when false comes back. readcommand stops at the first false, so a value left stored by
    // a failed option is never used.
    options &opts = seen->opts;
    switch (option.bit) {
    case takesoutput:
        opts.output = value;
        seen->output = true;
        return true;
    case takeslayout:
        seen->layout = true;
        // Unknown text is stored as grid but refused by the return.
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
        // Not recorded in given: no rule ties --sample to another option.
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
        // checkarrayname writes its own reason into why.
        return checkarrayname(value, why);
    case takesmask:
        opts.mask = true;
        return true;
    case takespixels:
        seen->pixels = true;
        *why = "--pixels takes planar, chunky4 or chunky8, not '" + value + "'";
        return parsepixels(value, &opts.pixels);
    // The two share one case and one seen->axis flag, so any second axis option is refused, even
    // "--horizontal --horizontal".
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
        // parseinteger accepts a minus sign, so the range is checked here.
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
        // opts.animate is set before the list is parsed, because checkcombination tests it.
        return parseobjectlist(value, &opts.frames);
    case takesfps:
        seen->fps = true;
        *why = "--fps takes a whole number from 1 to " + std::to_string(maxfps) + ", not '" +
               value + "'";
        // parseinteger accepts "-5" and "000000", so the 1 to maxfps range is checked here.
        return parseinteger(value, &opts.fps) && opts.fps >= 1 && opts.fps <= maxfps;
    case takestile:
        *why = "--tile takes an object number from 0 to 15, not '" + value + "'";
        // checkcombination takes opts.tile >= 0 as --tile given.
        return parseobjnum(value, &opts.tile);
    case takesshow:
        *why = "--show takes the number of a state, not '" + value + "'";
        // Only a negative number is refused here.
        return parseinteger(value, &opts.state) && opts.state >= 0;
    case takesobjects:
        // Replaces the default list of every object that readcommand sets.
        opts.picked = true;
        *why = "--objects takes object numbers 0 to 15 and ranges, as 0-3,8, not '" + value + "'";
        return parseobjectlist(value, &opts.objnums);
    }
    // Reached only for a table bit that has no case above.
    return false;
}

// Reads the option at args[*at], and its value from the next argument when
// it is not joined by '='.
bool parseoption(const command &which, const std::vector<std::string> &args, size_t *at,
                 given *seen, std::string *why) {
    const std::string &arg = args[*at];
    size_t equals = arg.find('=');
    // The name is cut at '=' only for arguments starting with "--". So "--scale=4" gives name
    // "--scale" and value "4", while "-o=x" is looked up whole and is unknown. Without '=', equals
    // is npos and the name is the whole argument.
    std::string name = arg.substr(0, arg.rfind("--", 0) == 0 ? equals : std::string::npos);
    const optionname *option = findoption(name);
    if (option == nullptr || !(which.accepts & option->bit)) {
        *why = "unknown option '" + arg + "' for " + which.word;
        return false;
    }
    std::string value;
    // A name shorter than the argument means a joined value: everything after '=', even nothing.
    // "--scale=" passes an empty value, which parsescale refuses.
    if (name.size() < arg.size()) {
        value = arg.substr(equals + 1);
    } else if (option->takesvalue) {
        // The separate value is the next argument whatever it looks like, even one starting with
        // '-'. Advancing *at makes readcommand's loop skip it.
        if (++*at == args.size()) {
            *why = name + " needs a value";
            return false;
        }
        value = args[*at];
    }
    // A flag given a joined value is refused, so "--force=yes" is an error.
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
    // With no slash, npos + 1 wraps to 0. Requiring dot > name drops a name's leading dot, and
    // also a dot in a directory name. "out/Sheet.PNG" gives ".png", while "a.d/file" and
    // "dir/.png" give "".
    size_t name = path.find_last_of('/') + 1;
    size_t dot = path.find_last_of('.');
    return dot != std::string::npos && dot > name ? lowercase(path.substr(dot)) : "";
}

// Export's format: --format, else the output's extension.
bool chooseformat(const given &seen, outputformat *format, std::string *why) {
    const std::string &output = seen.opts.output;
    std::string ending = extension(output);
    // --format wins, and *format is then left as setoption stored it.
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
    // Repeats the tests above, so every branch that wrote *why returns false. An output named
    // standardoutputname without --format fails here.
    return ending == ".png" || ending == ".gif" || ending == ".h" || ending == ".c" ||
           ending == ".bin";
}

// An option given that the chosen format has no use for, or nullptr.
const char *unusedoption(const given &seen) {
    const options &opts = seen.opts;
    // The first option the format cannot use is the one named. png and gif are the image formats;
    // any other format takes none of the sheet options.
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
    // *why is written first and is used only when paletteformatfor returns false.
    return paletteformatfor(extension(seen.opts.output), format);
}

// Moves the command's leading numbers from files to numbers.
bool takenumbers(const command &which, options *opts, std::string *why) {
    // The command's numbers are its leading positional arguments, read in order. The first
    // objectnumbers of them must be object numbers and the rest whole numbers. With numbers 2 and
    // objectnumbers 1, "4 -2 f" gives numbers 4 and -2 and leaves files as f.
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
    // Done only after every number parses, so files keeps only the names that follow them.
    opts->files.erase(opts->files.begin(), opts->files.begin() + which.numbers);
    return true;
}

// The files named, after the numbers.
bool checkfiles(const command &which, const options &opts, std::string *why) {
    // Checked in this order: a file given to a command that takes none, then more than one file,
    // then a required file missing.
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
    // opts refers to seen->opts, so the checks below see the numbers takenumbers moved and the
    // format chooseformat set.
    const options &opts = seen->opts;
    // The numbers must leave files first; checkfiles would otherwise count them as file names.
    if (!takenumbers(which, &seen->opts, why) || !checkfiles(which, opts, why))
        return false;
    // Only the first rule that fails is reported. A branch that calls a helper returns false at
    // once because the helper wrote *why; the others write *why and fall through to the final
    // return false.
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
    // Fills objnums with 0 to objectcount - 1, so a command without --objects works on every
    // object in order.
    std::iota(seen.opts.objnums.begin(), seen.opts.objnums.end(), 0);
    std::string why;
    bool optionsended = false;
    // args[0] is the command word, so reading starts at 1.
    for (size_t at = 1; at < args.size(); at++) {
        const std::string &arg = args[at];
        // Help answers at once, unless an earlier option has already failed.
        if (!optionsended && (arg == "--help" || arg == "-h"))
            return help(commandhelp(which));
        // After "--", every argument is positional, even "--help" or "-x".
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
    // The combination rules run only once every argument is read, since they depend on options
    // given in any order.
    if (!checkcombination(which, &seen, &why))
        return misuse(why, which.usage);
    commandline line;
    line.what = request::run;
    line.opts = seen.opts;
    return line;
}

} // namespace

commandline readcommandline(const std::vector<std::string> &args) {
    // args[0] is the command word, not the program's name.
    if (args.empty())
        return misuse("no command given", toolusage);
    if (args[0] == "--help" || args[0] == "-h")
        return help(toolhelp());
    // --version is recognised only as the first argument.
    if (args[0] == "--version") {
        commandline line;
        line.what = request::version;
        return line;
    }
    if (const command *which = findcommand(args[0]))
        return readcommand(*which, args);
    // A command word that findcommand does not know is misuse, with the tool's general usage.
    return misuse("unknown command '" + args[0] + "'", toolusage);
}
