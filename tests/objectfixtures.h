// What the object-file tests share: fixture files, the one edit they make
// and its bytes, an environment variable set for one test, and the editor
// run in a child process, so that a fault it brings stays there.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "editor/editor.h"
#include "scripted.h"
#include "testfiles.h"

constexpr size_t blockbytes = fileblocksize;
constexpr size_t filebytes = 16 * blockbytes;
constexpr const char *objects = "OBJECTS.DAT";

// Right, then space: colour 1 at (1,0) of object 0.
inline const std::vector<int> paintright = {0, 0x4D, ' '};

// Sixteen 16 x 16 blocks; all trailing bytes 00 00.
inline bytes blankfile() {
    bytes file(filebytes, 0);
    for (size_t block = 0; block < filebytes; block += blockbytes) {
        file[block] = 0x0F;
        file[block + 2] = 0x0F;
    }
    return file;
}

// Sixteen full blocks of scrambled pixels, every colour in each.
inline bytes fixturefile() {
    bytes file = blankfile();
    unsigned state = 12345;
    for (size_t block = 0; block < filebytes; block += blockbytes)
        for (size_t i = 4; i < blockbytes - 2; i++) {
            state = state * 1103515245 + 12345;
            file[block + i] = byte(state >> 16);
        }
    return file;
}

// The file after paintright: pixel (1,0) of object 0 is bit 6 of the first
// byte of each plane row, and colour 1 sets only plane 0.
inline bytes withedit(bytes file) {
    file[4] &= ~0x40;
    file[6] &= ~0x40;
    file[8] &= ~0x40;
    file[10] |= 0x40;
    return file;
}

// Sets an environment variable for one test, and puts it back afterwards.
class scopedenv {
  public:
    scopedenv(const char *name, const std::string &value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    scopedenv(const scopedenv &) = delete;
    scopedenv &operator=(const scopedenv &) = delete;
    ~scopedenv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

struct childrun {
    int status; // the exit status; -1 when it did not exit
    int signal; // what killed it, or 0
    pid_t pid;  // which process it was
    std::string stderrtext;
};

// Runs body in a child process whose standard error is collected; its
// result is the child's exit status.
template <typename Body> childrun runinchild(Body body) {
    int pipefds[2];
    if (pipe(pipefds) != 0)
        return {-1, 0, -1, strerror(errno)};
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefds[0]);
        dup2(pipefds[1], STDERR_FILENO);
        close(pipefds[1]);
        _exit(body());
    }
    close(pipefds[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipefds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    close(pipefds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return {-1, 0, pid, text};
    if (WIFSIGNALED(status))
        return {-1, WTERMSIG(status), pid, text};
    return {WEXITSTATUS(status), 0, pid, text};
}

// Runs the editor over keys in a child process; atend, if any, runs there
// once the keys are used up, before the Escape that follows them.
inline childrun runeditor(const std::vector<int> &keys, void (*atend)() = nullptr) {
    return runinchild([&] {
        scriptkeys(keys);
        scriptatend(atend);
        return spritedit();
    });
}
