// spritetool's side of the editor's files: a recovery copy reads as the
// object file its blocks are, and an import is refused while an editor holds
// the file, whatever path either took to it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "badobjectfiles.h"
#include "faultshim.h"
#include "objfile/filelock.h"
#include "tempdir.h"
#include "testfiles.h"
#include "tools/fileedits.h"
#include "tools/files.h"
#include "tools/historycommands.h"

namespace {

namespace fs = std::filesystem;

constexpr long long objectbytes = 16 * fileblocksize;

bytes withtail(const std::string &tail) {
    bytes file = goodobjectfile();
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

struct pathcase {
    const char *name;
    const char *given; // below the test's directory
    const char *file;  // what objectfileat makes of it
};

const pathcase pathcases[] = {
    {"a directory means its OBJECTS.DAT", "dir", "dir/OBJECTS.DAT"},
    {"a trailing slash gets no second one", "dir/", "dir/OBJECTS.DAT"},
    {"a link to a directory is the directory", "dirlink", "dirlink/OBJECTS.DAT"},
    {"a directory named OBJECTS.DAT is still a directory", "OBJECTS.DAT",
     "OBJECTS.DAT/OBJECTS.DAT"},
    {"a file of another name is itself", "dir/hero.dat", "dir/hero.dat"},
    {"a link to a file is the link", "filelink", "filelink"},
    {"a missing file is itself", "missing.dat", "missing.dat"},
    {"a file in a missing directory is itself", "nodir/OBJECTS.DAT", "nodir/OBJECTS.DAT"},
};

TEST(ToolFilesTest, APathNamesTheObjectFileAsTheEditorReadsIt) {
    tempdir work("toolpaths");
    ASSERT_EQ(mkdir((work / "dir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work / "OBJECTS.DAT").c_str(), 0755), 0);
    ASSERT_EQ(symlink("dir", (work / "dirlink").c_str()), 0);
    writebytes(work / "dir/hero.dat", goodobjectfile());
    ASSERT_EQ(symlink("dir/hero.dat", (work / "filelink").c_str()), 0);
    for (const pathcase &c : pathcases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(objectfileat(work.path() + "/" + c.given), work.path() + "/" + c.file);
    }
    EXPECT_EQ(objectfileat(""), "") << "an empty path names no directory";
}

struct readcase {
    const char *name;
    std::string tail; // after the sixteen blocks
    long long size;   // as readobjectfile gives it
};

const std::string recoveryline =
    "spritedit recovery of OBJECTS.DAT: exists 1 size 2144 contents 0123456789abcdef\n";

const readcase readcases[] = {
    {"an object file", "", objectbytes},
    {"a recovery copy is its blocks", recoveryline, objectbytes},
    {"a line without its end is not a recovery copy", recoveryline.substr(0, 40), objectbytes + 40},
    {"two lines are not", recoveryline + "x\n", objectbytes + long(recoveryline.size()) + 2},
    {"another program's tail is not", "spritedit recovery", objectbytes + 18},
};

TEST(ToolFilesTest, ARecoveryCopyReadsAsTheObjectFileItsBlocksAre) {
    tempdir work("toolread");
    for (const readcase &c : readcases) {
        SCOPED_TRACE(c.name);
        writebytes(work / "file", withtail(c.tail));
        bytes data;
        long long size = 0;
        std::string why;
        ASSERT_TRUE(readobjectfile(work / "file", &data, &size, &why)) << why;
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(firstbytedifference(data, goodobjectfile()), "");
    }
}

struct importcase {
    const char *name;
    const char *editorpath; // as the editor named the file
    const char *importpath; // as the import names it
    bool (*prepare)(const tempdir &work);
    void (*cleanup)(const tempdir &work);
};

bool nothing(const tempdir &) {
    return true;
}

const importcase importcases[] = {
    {"the same name", "OBJECTS.DAT", "OBJECTS.DAT", nothing, nullptr},
    {"a link to the edited file", "OBJECTS.DAT", "link.dat",
     [](const tempdir &work) { return symlink("OBJECTS.DAT", (work / "link.dat").c_str()) == 0; },
     nullptr},
    {"a hard link of another name", "OBJECTS.DAT", "other.dat",
     [](const tempdir &work) {
         return link((work / "OBJECTS.DAT").c_str(), (work / "other.dat").c_str()) == 0;
     },
     nullptr},
    {"the editor through a link, the import by the file's name", "link.dat", "OBJECTS.DAT",
     [](const tempdir &work) { return symlink("OBJECTS.DAT", (work / "link.dat").c_str()) == 0; },
     nullptr},
    {"a bind mount of the directory", "OBJECTS.DAT", "bound/OBJECTS.DAT",
     [](const tempdir &work) {
         return mkdir((work / "bound").c_str(), 0755) == 0 &&
                mount(work.path().c_str(), (work / "bound").c_str(), nullptr, MS_BIND, nullptr) ==
                    0;
     },
     [](const tempdir &work) { umount2((work / "bound").c_str(), MNT_DETACH); }},
};

TEST(ToolFilesTest, AnImportIsRefusedWhileAnEditorHoldsTheFileByAnyPath) {
    for (const importcase &c : importcases) {
        SCOPED_TRACE(c.name);
        tempdir work("toolimport");
        writebytes(work / "OBJECTS.DAT", goodobjectfile());
        if (!c.prepare(work)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": not allowed here\n";
            continue;
        }
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::string editorpath = work / c.editorpath;
        pid_t editor = fork();
        if (editor == 0) {
            filelock lock;
            char why[512];
            char byte = lockfile(editorpath.c_str(), &lock, why, sizeof why) ? 1 : 0;
            if (write(ready[1], &byte, 1) == 1)
                pause();
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        ASSERT_EQ(byte, 1) << "the editor's lock was not taken";
        std::string why;
        bool written = writeobjectsoutput(work / c.importpath, bytes(objectbytes, 0),
                                          existingfile::replace, &why);
        kill(editor, SIGKILL);
        waitpid(editor, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
        if (c.cleanup != nullptr)
            c.cleanup(work);
        EXPECT_FALSE(written);
        std::string program = readtext("/proc/self/comm");
        program = program.substr(0, program.find('\n'));
        EXPECT_EQ(why, "in use by " + program + " (process " + std::to_string(editor) + ")");
        EXPECT_EQ(firstbytedifference(readbytes(work / "OBJECTS.DAT"), goodobjectfile()), "");
    }
}

// Whether another process finds file locked by this one. Asked from a child:
// the kernel reports only other processes' locks.
bool lockedbyus(const std::string &file) {
    pid_t us = getpid();
    pid_t child = fork();
    if (child == 0) {
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock query = {};
        query.l_type = F_RDLCK;
        query.l_whence = SEEK_SET;
        bool held = fd >= 0 && fcntl(fd, F_GETLK, &query) == 0 && query.l_type == F_WRLCK &&
                    query.l_pid == us;
        _exit(held ? 0 : 1);
    }
    int status = 1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The object file a change is making, and what the checks found.
std::string changing;
int checks, heldchecks;

void checklock() {
    checks++;
    heldchecks += lockedbyus(changing) ? 1 : 0;
}

// A swap of objects 0 and 1 that checks the lock once the file has been read.
bool checkedswap(bytes *objects, std::string *) {
    checklock();
    std::swap_ranges(objects->begin(), objects->begin() + fileblocksize,
                     objects->begin() + fileblocksize);
    return true;
}

struct heldcase {
    const char *name;
    const char *given; // the path the command takes, below the test's directory
    bool (*change)(const std::string &path, std::string *why);
    int checks; // the lock is checked this often
};

const heldcase heldcases[] = {
    {"an edit by the file's name", "OBJECTS.DAT",
     [](const std::string &path, std::string *why) { return editfile(path, checkedswap, why); }, 2},
    {"an edit through a link", "link.dat",
     [](const std::string &path, std::string *why) { return editfile(path, checkedswap, why); }, 2},
    {"a restore", "OBJECTS.DAT",
     [](const std::string &path, std::string *why) {
         std::string done;
         return restorestate(path, 0, 0xFFFF, &done, why);
     },
     1},
};

// Record locks fall with any descriptor of their file that their process
// closes: a read or a save that opened the file again would leave the file
// unlocked while it is replaced. Checked after the read and at the swap.
TEST(ToolFilesTest, AChangeHoldsTheLockOnTheFileUntilItIsReplaced) {
    for (const heldcase &c : heldcases) {
        SCOPED_TRACE(c.name);
        tempdir work("toolheld");
        writebytes(work / "OBJECTS.DAT", goodobjectfile());
        ASSERT_EQ(symlink("OBJECTS.DAT", (work / "link.dat").c_str()), 0);
        std::string why;
        ASSERT_TRUE(editfile(
            work / "OBJECTS.DAT", [](bytes *, std::string *) { return true; },
            &why))
            << why; // a history with a state to restore
        changing = work / "OBJECTS.DAT";
        checks = heldchecks = 0;
        clearfaults();
        beforecall(faultcall::exchange, checklock);
        bool changed = c.change(work / c.given, &why);
        clearfaults();
        EXPECT_TRUE(changed) << why;
        EXPECT_EQ(checks, c.checks) << "a check did not run (no atomic exchange here?)";
        EXPECT_EQ(heldchecks, checks);
    }
}

} // namespace
