// Running spritetool as a user runs it, in a fresh directory per test, and
// the object files its tests feed it. Every run is killed after a few
// seconds, so a hang fails its test rather than the whole suite.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "tempdir.h"
#include "testfiles.h"

// Test cases print as their names, in gtest's output and in CTest's. gtest
// finds this only by argument-dependent lookup, so it sits in the anonymous
// namespace that holds each test file's cases.
namespace {
template <typename Case> auto operator<<(std::ostream &os, const Case &c) -> decltype(c.name, os) {
    return os << c.name;
}
} // namespace

template <typename Case> std::string casename(const ::testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

// ---- Object files, drawn with the shared block codec ------------------------

inline byte *blockof(bytes &objects, int objnum) {
    return objects.data() + objnum * objectblocksize;
}

inline bytes blankobjects() {
    bytes objects(objectfilesize, 0);
    for (int objnum = 0; objnum < objectcount; objnum++)
        setblockheader(blockof(objects, objnum), objectside, objectside);
    return objects;
}

// Every colour in every object, placed differently in each, with odd trailing
// bytes: a misplaced object or pixel changes some byte.
inline bytes colourfulobjects() {
    bytes objects = blankobjects();
    for (int objnum = 0; objnum < objectcount; objnum++) {
        byte *block = blockof(objects, objnum);
        for (int y = 0; y < objectside; y++) {
            for (int x = 0; x < objectside; x++)
                setblockpixel(block, objectside, x, y,
                              byte((x * 3 + y * 5 + objnum * 7) % colourcount));
        }
        block[objectblocksize - 2] = 0xA5;
        block[objectblocksize - 1] = 0x5A;
    }
    return objects;
}

struct marked {
    int objnum, x, y;
    byte colour;
};

// A few pixels near corners, and object 3 a 5 x 3 block followed by 0xFF
// filler that must never be painted.
constexpr marked oddmarks[] = {
    {0, 0, 0, 9}, {0, 0, 1, 6}, {7, 0, 15, 14}, {8, 15, 0, 13}, {15, 15, 15, 11}};
constexpr int smallobject = 3, smallwidth = 5, smallheight = 3;

// Object objnum a 5 x 3 block, (0, 0) colour 1 and (4, 2) colour 12, followed
// by 0xFF filler that must never be painted.
inline void putsmallblock(bytes &objects, int objnum) {
    byte *small = blockof(objects, objnum);
    std::fill(small, small + objectblocksize, 0xFF);
    std::fill(small, small + blocksize(smallwidth, smallheight) - 2, 0);
    setblockheader(small, smallwidth, smallheight);
    setblockpixel(small, smallwidth, 0, 0, 1);
    setblockpixel(small, smallwidth, 4, 2, 12);
}

inline bytes oddobjects() {
    bytes objects = blankobjects();
    for (const marked &mark : oddmarks)
        setblockpixel(blockof(objects, mark.objnum), objectside, mark.x, mark.y, mark.colour);
    putsmallblock(objects, smallobject);
    return objects;
}

// A recovery copy as the editor writes it: the blocks, then its own line.
inline bytes recoverycopy(const bytes &objects) {
    std::string line = "spritedit recovery of OBJECTS.DAT: 1 0 1234 2144 0 0 0\n";
    bytes copy = objects;
    copy.insert(copy.end(), line.begin(), line.end());
    return copy;
}

// ---- Running the tool --------------------------------------------------------

struct runresult {
    int status = -1;
    std::string out, err;
};

// What the tool's environment holds; nullptr leaves a variable unset.
struct toolenvironment {
    const char *nocolor = nullptr;
    const char *columns = nullptr;
};

// A run that outlives this is killed: a hang fails the test in seconds.
constexpr unsigned runseconds = 15; // a loaded machine with sanitizers is slow

inline void setorunset(const char *name, const char *value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

[[noreturn]] inline void exectool(const std::string &dir, const std::vector<std::string> &args,
                                  const toolenvironment &environment) {
    std::vector<char *> argv{const_cast<char *>(SPRITETOOL_PATH)};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    setorunset("NO_COLOR", environment.nocolor);
    setorunset("COLUMNS", environment.columns);
    // The alarm outlives exec, and its default action ends the tool.
    alarm(runseconds);
    if (chdir(dir.c_str()) == 0)
        execv(argv[0], argv.data());
    _exit(127);
}

// The tool's exit status, or -1 when a signal (the alarm) ended it.
inline int waitstatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "spritetool ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpritetoolTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::create_directory(work)); }

    std::string at(const std::string &name) const { return work + "/" + name; }

    void put(const std::string &name, const bytes &data) const { writebytes(at(name), data); }
    bytes get(const std::string &name) const { return readbytes(at(name)); }
    std::vector<std::string> listing() const { return directoryentries(work); }

    // Standard output and error go to files outside the working directory.
    runresult run(const std::vector<std::string> &args) const {
        std::string outpath = root / "stdout", errpath = root / "stderr";
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
                _exit(127);
            exectool(work, args, {});
        }
        runresult result;
        result.status = waitstatus(pid);
        result.out = readtext(outpath);
        result.err = readtext(errpath);
        return result;
    }

    // Standard output and error are a terminal columns wide (0: a terminal
    // that reports no size); line ends come back as "\n".
    runresult runonterminal(const std::vector<std::string> &args,
                            const toolenvironment &environment, unsigned short columns) const {
        int terminal = -1;
        struct winsize size = {};
        size.ws_col = columns;
        size.ws_row = columns > 0 ? 24 : 0;
        pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
        if (pid == 0)
            exectool(work, args, environment);
        runresult result;
        char chunk[4096];
        ssize_t got;
        while ((got = read(terminal, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
            result.out.append(chunk, size_t(std::max<ssize_t>(got, 0)));
        close(terminal);
        result.out.erase(std::remove(result.out.begin(), result.out.end(), '\r'), result.out.end());
        result.status = waitstatus(pid);
        return result;
    }

    tempdir root{"spritetool"};
    std::string work = root / "work";
};
