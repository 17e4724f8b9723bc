// spritetool: the editor's OBJECTS.DAT out to PNG sprite sheets and C
// headers, back in from PNG, shown in a terminal, checked by the same rules
// the editor loads it by, and brought back from its history. This file runs the commands; the work
// is in sheet (geometry and colours), sheetpng, cheader, terminal, files and options.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "objfile/objectformat.h"
#include "tools/cheader.h"
#include "tools/files.h"
#include "tools/historycommands.h"
#include "tools/objects.h"
#include "tools/options.h"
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

std::string objectpath(const options &opts) {
    return opts.files.empty() ? objectfilename : opts.files[0];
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

int exportobjects(const options &opts) {
    std::string inpath = objectpath(opts);
    bytes objects;
    if (!loadobjectfile(inpath, &objects))
        return exitbadinput;
    bytes output;
    std::string why;
    if (opts.format == outputformat::c) {
        std::string header = cheader(objects, opts.output);
        output.assign(header.begin(), header.end());
    } else if (!exportpng(objects, opts.layout, opts.scale, &output, &why)) {
        return report(outputname(opts), why);
    }
    if (samefile(inpath, opts.output))
        return report(opts.output, "is the object file being exported; choose another output");
    if (!writeoutputfile(opts.output, output, existing(opts), &why))
        return report(outputname(opts), why);
    return exitok;
}

int importobjects(const options &opts) {
    const std::string &inpath = opts.files[0];
    bytes png, objects;
    std::string why;
    if (!readinputfile(inpath, maxpngbytes, &png, &why))
        return report(inpath, why);
    int changed = 0;
    if (!importpng(png, opts.layout, opts.nearest, &objects, &changed, &why))
        return report(inpath, why);
    if (opts.nearest)
        report(inpath, "--nearest changed " + std::to_string(changed) +
                           (changed == 1 ? " pixel" : " pixels"));
    if (!writeobjectsoutput(opts.output, objects, existing(opts), &why))
        return report(outputname(opts), why);
    return exitok;
}

// Draws the objects on standard output, in colour when it is a terminal.
int drawobjects(const bytes &objects) {
    std::string text = colourwanted() ? colourbands(objects, objectsperrow(terminalcolumns()))
                                      : hexlisting(objects);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return exitok;
}

int showobjects(const options &opts) {
    bytes objects;
    if (!loadobjectfile(objectpath(opts), &objects))
        return exitbadinput;
    return drawobjects(objects);
}

int showhistory(const options &opts) {
    std::string path = objectpath(opts), text, why;
    bytes objects;
    if (opts.state >= 0)
        return historyobjects(path, opts.state, &objects, &why) ? drawobjects(objects)
                                                                : report(path, why);
    if (!listhistory(path, &text, &why))
        return report(path, why);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return exitok;
}

int restoreobjects(const options &opts) {
    std::string path = objectpath(opts), done, why;
    if (!restorestate(path, opts.state, opts.objectmask, &done, &why))
        return report(path, why);
    std::printf("%s: %s\n", path.c_str(), done.c_str());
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
