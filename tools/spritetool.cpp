// spritetool: the editor's OBJECTS.DAT out to PNG and GIF sheets, animated
// GIFs, C headers and raw bytes, back in from PNG, its palette out for paint
// programs, its objects edited whole, shown in a terminal, and checked by the
// same rules the editor loads it by, and brought back from its history. This
// file runs the commands; the work is in sheet (geometry and colours),
// layouts, objectedits, sheetpng, gifio, cheader, palettefiles, terminal,
// files, historycommands and options.
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "objfile/objectformat.h"
#include "tools/cheader.h"
#include "tools/fileedits.h"
#include "tools/files.h"
#include "tools/gifio.h"
#include "tools/historycommands.h"
#include "tools/layouts.h"
#include "tools/objectedits.h"
#include "tools/objects.h"
#include "tools/options.h"
#include "tools/palettefiles.h"
#include "tools/sheet.h"
#include "tools/sheetpng.h"
#include "tools/terminal.h"
#include "version.h"

namespace {

constexpr const char *toolname = "spritetool";

constexpr int exitok = 0;
constexpr int exitbadinput = 1;
constexpr int exitmisuse = 2;

// Room for the largest sheet an import accepts, even stored without compression.
constexpr size_t maxpngbytes = size_t(128) << 20;

int report(const std::string &where, const std::string &problem) {
    std::fprintf(stderr, "%s: %s: %s\n", toolname, where.c_str(), problem.c_str());
    return exitbadinput;
}

// The object file the command works on, as the editor reads its path.
std::string objectpath(const options &opts) {
    return opts.files.empty() ? objectfilename : objectfileat(opts.files[0]);
}

existingfile existing(const options &opts) {
    return opts.force ? existingfile::replace : existingfile::keep;
}

// The output as messages name it.
std::string outputname(const options &opts) {
    return opts.output == standardoutputname ? "standard output" : opts.output;
}

// Reads the object file, or reports the first reason the editor would refuse it.
bool loadobjectfile(const std::string &path, bytes *objects) {
    long long size = 0;
    std::string why;
    if (!readobjectfile(path, objects, &size, &why)) {
        report(path, why);
        return false;
    }
    std::vector<std::string> problems = objectfileproblems(*objects, size);
    if (!problems.empty()) {
        report(path, problems.front());
        return false;
    }
    return true;
}

// The editor's recovery copy of the object file at path, beside the file
// its links lead to; "" when the path cannot be resolved.
std::string recoverypath(const std::string &path) {
    char recovery[PATH_MAX];
    return recoverycopypath(path.c_str(), recovery) ? recovery : "";
}

// The recovery copy beside the object file at path when there is one, or "".
std::string unsavededits(const std::string &path) {
    std::string recovery = recoverypath(path);
    struct stat info;
    return !recovery.empty() && lstat(recovery.c_str(), &info) == 0 ? recovery : "";
}

// Reads the objects an editor has not saved yet: the recovery copy's first
// bytes are the sixteen blocks, and a line of the editor's own follows them.
bool loadunsaved(const std::string &inpath, bytes *objects) {
    std::string recovery = unsavededits(inpath);
    if (recovery.empty()) {
        report(inpath, "has no unsaved edits to export (no recovery copy beside it)");
        return false;
    }
    return loadobjectfile(recovery, objects);
}

// Says so when an editor holds edits the exported file does not.
void warnofunsaved(const std::string &inpath) {
    std::string recovery = unsavededits(inpath);
    if (!recovery.empty())
        report(inpath, "an editor has unsaved edits in " + recovery +
                           "; exported the last saved file (--unsaved exports them)");
}

// The unscaled sheet an export draws: the layout's, or the objects picked
// side by side.
indexedimage exportsheet(const bytes &objects, const options &opts) {
    return opts.picked ? drawstrip(objects, opts.objnums) : drawsheet(objects, opts.layout);
}

// Hundredths of a second a frame shows for, at fps frames a second.
int framedelay(int fps) {
    constexpr int hundredths = 100;
    return (hundredths + fps / 2) / fps;
}

// The GIF export writes: each object of --animate a frame, else the sheet.
gifmovie exportmovie(const bytes &objects, const options &opts) {
    gifmovie movie;
    if (opts.animate) {
        for (int objnum : opts.frames)
            movie.frames.push_back(enlarge(drawstrip(objects, {objnum}), opts.scale));
        movie.delay = framedelay(opts.fps);
    } else {
        movie.frames.push_back(enlarge(exportsheet(objects, opts), opts.scale));
    }
    movie.transparent = opts.transparent ? 0 : notransparency;
    return movie;
}

// What export writes, in the format chosen.
bool exportbytes(const bytes &objects, const options &opts, bytes *output, std::string *why) {
    switch (opts.format) {
    case outputformat::png:
        return exportpng(exportsheet(objects, opts), opts.scale, opts.transparent, output, why);
    case outputformat::gif:
        return encodegif(exportmovie(objects, opts), editorcolours().data(), output, why);
    case outputformat::c: {
        std::string header =
            cheader(objects, {opts.name, opts.output, opts.pixels, opts.mask, opts.objnums});
        output->assign(header.begin(), header.end());
        return true;
    }
    case outputformat::bin:
        *output = layoutobjects(objects, opts.objnums, opts.pixels);
        return true;
    }
    return false;
}

int exportobjects(const options &opts) {
    std::string inpath = objectpath(opts);
    bytes objects;
    if (!(opts.unsaved ? loadunsaved(inpath, &objects) : loadobjectfile(inpath, &objects)))
        return exitbadinput;
    bytes output;
    std::string why;
    if (!exportbytes(objects, opts, &output, &why))
        return report(outputname(opts), why);
    if (samefile(inpath, opts.output))
        return report(opts.output, "is the object file being exported; choose another output");
    if (!writeoutputfile(opts.output, output, existing(opts), &why))
        return report(outputname(opts), why);
    if (!opts.unsaved)
        warnofunsaved(inpath);
    return exitok;
}

int importobjects(const options &opts) {
    const std::string &inpath = opts.files[0];
    bytes png, objects;
    std::string why;
    if (!readinputfile(inpath, maxpngbytes, &png, &why))
        return report(inpath, why);
    int changed = 0;
    if (!importpng(png, opts.layout, opts.sampling, opts.nearest, &objects, &changed, &why))
        return report(inpath, why);
    if (opts.nearest)
        report(inpath, "--nearest changed " + std::to_string(changed) +
                           (changed == 1 ? " pixel" : " pixels"));
    // -o names an object file as FILE does; - is still standard output.
    bool tostandardoutput = opts.output == standardoutputname;
    std::string outpath = tostandardoutput ? opts.output : objectfileat(opts.output);
    if (!writeobjectsoutput(outpath, objects, existing(opts), &why))
        return report(tostandardoutput ? outputname(opts) : outpath, why);
    return exitok;
}

// Object opts.tile repeated 3 x 3, its seams where they meet.
std::string tileview(const bytes &objects, const options &opts) {
    constexpr int repeats = 3;
    indexedimage tiled = drawtiled(objects, opts.tile, repeats);
    std::string heading = "object " + std::to_string(opts.tile) + " tiled " +
                          std::to_string(repeats) + " x " + std::to_string(repeats) + "\n";
    return heading + (colourwanted() ? colourlines(tiled) : hexlines(tiled));
}

// Plays the objects of opts.frames over one another until interrupted: each
// frame after the first moves the cursor back up over the last, so that an
// interruption leaves the cursor below the frame shown.
int playobjects(const bytes &objects, const options &opts) {
    if (!colourwanted())
        return report("standard output", "show --animate plays in a colour terminal only");
    constexpr long nanoseconds = 1000000000L;
    for (size_t shown = 0;; shown++) {
        int objnum = opts.frames[shown % opts.frames.size()];
        std::string text = shown > 0 ? cursorup(1 + objectside / 2) : "";
        text += "object " + std::to_string(objnum) + clearlineend + "\n" +
                colourlines(drawstrip(objects, {objnum}));
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0)
            return report("standard output", std::strerror(errno));
        struct timespec pause = {0, nanoseconds / opts.fps};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

// The objects as show draws them: in colour when standard output is a terminal.
std::string drawnobjects(const bytes &objects) {
    return colourwanted() ? colourbands(objects, objectsperrow(terminalcolumns()))
                          : hexlisting(objects);
}

int showobjects(const options &opts) {
    bytes objects;
    if (!loadobjectfile(objectpath(opts), &objects))
        return exitbadinput;
    if (opts.animate)
        return playobjects(objects, opts);
    std::string text = opts.tile >= 0 ? tileview(objects, opts) : drawnobjects(objects);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return exitok;
}

int showhistory(const options &opts) {
    std::string path = objectpath(opts), text, why;
    bytes objects;
    bool shown = opts.state >= 0 ? historyobjects(path, opts.state, &objects, &why)
                                 : listhistory(path, &text, &why);
    if (!shown)
        return report(path, why);
    if (opts.state >= 0)
        text = drawnobjects(objects);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return exitok;
}

int checkobjects(const options &opts) {
    std::string path = objectpath(opts);
    bytes objects;
    long long size = 0;
    std::string why;
    if (!readobjectfile(path, &objects, &size, &why))
        return report(path, why);
    std::vector<std::string> problems = objectfileproblems(objects, size);
    for (const std::string &problem : problems)
        report(path, problem);
    if (!problems.empty())
        return exitbadinput;
    std::printf("ok: %d objects%s\n", objectcount, smallerblocks(objects).c_str());
    return exitok;
}

int writepalette(const options &opts) {
    std::string why;
    if (!writeoutputfile(opts.output, palettefile(editorcolours(), opts.palette), existing(opts),
                         &why))
        return report(outputname(opts), why);
    return exitok;
}

// Makes one edit in the objects; false, with why, when it cannot be made.
bool editobjects(const options &opts, bytes *objects, std::string *why) {
    const std::vector<int> &n = opts.numbers;
    switch (opts.command) {
    case commandname::copy:
        copyobject(objects, n[0], n[1]);
        return true;
    case commandname::swap:
        swapobjects(objects, n[0], n[1]);
        return true;
    case commandname::flip:
        flipobject(objects, n[0], opts.axis);
        return true;
    case commandname::rotate:
        return rotateobject(objects, n[0], why);
    case commandname::shift:
        shiftobject(objects, n[0], n[1], n[2]);
        return true;
    case commandname::clear:
        clearobject(objects, n[0], opts.colour);
        return true;
    default:
        assert(false && "an edit command");
        return false;
    }
}

// Edits the object file as one save under its lock, recorded in its history:
// refused, and the file left as it was, while an editor holds it, or while
// an editor's unsaved edits wait in a recovery copy: the next editor would
// show those edits over this one, which would live on only in the history.
int editobjectfile(const options &opts) {
    std::string path = objectpath(opts);
    std::string recovery = unsavededits(path);
    if (!recovery.empty())
        return report(path, "an editor's unsaved edits are in " + recovery +
                                "; start the editor and save them before editing here");
    std::string why;
    auto edit = [&opts](bytes *objects, std::string *reason) {
        return editobjects(opts, objects, reason);
    };
    if (!editfile(path, edit, &why))
        return report(path, why);
    return exitok;
}

// A restore is refused, as an edit is, while an editor's unsaved edits wait
// in a recovery copy, which would no longer load over the restored file.
int restoreobjects(const options &opts) {
    std::string path = objectpath(opts), done, why;
    std::string recovery = unsavededits(path);
    if (!recovery.empty())
        return report(path, "an editor's unsaved edits are in " + recovery +
                                "; start the editor and save them first");
    unsigned mask = 0;
    for (int objnum : opts.objnums)
        mask |= 1u << objnum;
    if (!restorestate(path, opts.numbers[0], mask, &done, &why))
        return report(path, why);
    std::printf("%s: %s\n", path.c_str(), done.c_str());
    return exitok;
}

int runcommand(const options &opts) {
    switch (opts.command) {
    case commandname::exportobjects:
        return exportobjects(opts);
    case commandname::importobjects:
        return importobjects(opts);
    case commandname::show:
        return showobjects(opts);
    case commandname::check:
        return checkobjects(opts);
    case commandname::history:
        return showhistory(opts);
    case commandname::restore:
        return restoreobjects(opts);
    case commandname::palette:
        return writepalette(opts);
    case commandname::copy:
    case commandname::swap:
    case commandname::flip:
    case commandname::rotate:
    case commandname::shift:
    case commandname::clear:
        return editobjectfile(opts);
    }
    return exitmisuse;
}

int runtool(const std::vector<std::string> &args) {
    commandline line = readcommandline(args);
    switch (line.what) {
    case request::run:
        return runcommand(line.opts);
    case request::help:
        std::fputs(line.text.c_str(), stdout);
        return exitok;
    case request::version:
        std::printf("%s %s\n", toolname, spriteditversion);
        return exitok;
    case request::misuse:
        std::fprintf(stderr, "%s: %s\n%s", toolname, line.problem.c_str(), line.text.c_str());
        return exitmisuse;
    }
    return exitmisuse;
}

} // namespace

int main(int argc, char **argv) {
    int status = runtool(std::vector<std::string>(argv + 1, argv + argc));
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = report("standard output", std::strerror(errno));
    return status;
}
