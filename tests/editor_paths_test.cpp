// The file the editor edits, from the path it is given: none is
// ./OBJECTS.DAT, a directory its OBJECTS.DAT, anything else the file itself
// whatever its name. Everything kept beside the file takes its name and
// directory; messages and the title name it as it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "objectfixtures.h"
#include "tempdir.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;

struct pathcase {
    const char *name;
    const char *path;                // nullptr: no path given
    const char *file;                // the file edited, from the working directory
    std::vector<std::string> beside; // its directory while the editor waits, after an idle second
};

// The working directory holds levels/OBJECTS.DAT, sprites/hero.dat and
// hidden/.hidden.dat beside hidden/.OBJECTS.DAT, a name the hidden file's
// companions must not take.
const pathcase pathcases[] = {
    {"no path: a first run of OBJECTS.DAT here",
     nullptr,
     "OBJECTS.DAT",
     {".OBJECTS.DAT.history", ".OBJECTS.DAT.lock", ".OBJECTS.DAT.recovery", "hidden", "levels",
      "sprites"}},
    {"a directory: its OBJECTS.DAT",
     "levels",
     "levels/OBJECTS.DAT",
     {".OBJECTS.DAT.history", ".OBJECTS.DAT.lock", ".OBJECTS.DAT.recovery", "OBJECTS.DAT"}},
    {"a directory with a trailing slash",
     "levels/",
     "levels/OBJECTS.DAT",
     {".OBJECTS.DAT.history", ".OBJECTS.DAT.lock", ".OBJECTS.DAT.recovery", "OBJECTS.DAT"}},
    {"any other name is the file itself",
     "sprites/hero.dat",
     "sprites/hero.dat",
     {".hero.dat.history", ".hero.dat.lock", ".hero.dat.recovery", "hero.dat"}},
    {"a missing file is a first run there",
     "sprites/new.dat",
     "sprites/new.dat",
     {".new.dat.history", ".new.dat.lock", ".new.dat.recovery", "hero.dat"}},
    {"a hidden name keeps its one dot",
     "hidden/.hidden.dat",
     "hidden/.hidden.dat",
     {".OBJECTS.DAT", ".hidden.dat", ".hidden.dat.history", ".hidden.dat.lock",
      ".hidden.dat.recovery"}},
};

std::vector<std::string> besidewhilewaiting;
std::string waitingdir;

TEST(EditorPathsTest, EachPathEditsItsFileWithItsCompanionsBesideIt) {
    for (const pathcase &c : pathcases) {
        SCOPED_TRACE(c.name);
        tempdir work("paths");
        work.enter();
        for (const char *dir : {"levels", "sprites", "hidden"})
            fs::create_directory(dir);
        for (const char *file : {"levels/OBJECTS.DAT", "sprites/hero.dat", "hidden/.hidden.dat",
                                 "hidden/.OBJECTS.DAT"})
            writebytes(file, fixturefile());
        bytes before = fs::exists(c.file) ? readbytes(c.file) : blankfile();
        waitingdir = fs::path(c.file).parent_path().string();
        if (waitingdir.empty())
            waitingdir = ".";

        scriptkeys({0, 0x4D, ' ', scriptedidle});
        scriptatend([] { besidewhilewaiting = directoryentries(waitingdir); });
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.path != nullptr ? spritedit(c.path, false) : spritedit(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        EXPECT_EQ(besidewhilewaiting, c.beside);
        EXPECT_EQ(firstbytedifference(readbytes(c.file), withedit(before)), "");
        std::vector<std::string> after = directoryentries(waitingdir);
        for (const std::string &name : after) {
            EXPECT_EQ(name.find(".lock"), std::string::npos) << name << " left behind";
            EXPECT_EQ(name.find(".recovery"), std::string::npos) << name << " left behind";
        }
        // The file's part of the title; the object and colour follow it.
        std::string title = lasttitle(), end = std::string("/") + c.file;
        title = title.substr(0, title.find(" \u2014 object "));
        ASSERT_GE(title.size(), end.size());
        EXPECT_EQ(title.substr(title.size() - end.size()), end);
    }
}

struct refusedcase {
    const char *name;
    const char *path;
    const char *stderrtext;
};

const refusedcase refusedcases[] = {
    {"a file outside the format, by its path", "sprites/bad.dat",
     "spritedit: sprites/bad.dat: 5 bytes, expected 2144 (16 blocks of 134)\n"},
    {"a file in a directory that does not exist", "nowhere/hero.dat",
     "spritedit: nowhere/hero.dat: No such file or directory\n"},
    {"an empty path", "", "spritedit: '': names no file\n"},
};

TEST(EditorPathsTest, ARefusedFileIsNamedAsItWasGiven) {
    for (const refusedcase &c : refusedcases) {
        SCOPED_TRACE(c.name);
        tempdir work("pathrefused");
        work.enter();
        fs::create_directory("sprites");
        writebytes("sprites/bad.dat", bytes(5, 0));
        scriptkeys({' '});
        testing::internal::CaptureStderr();
        EXPECT_EQ(spritedit(c.path, false), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrtext);
        EXPECT_EQ(directoryentries("."), std::vector<std::string>{"sprites"});
        EXPECT_EQ(directoryentries("sprites"), std::vector<std::string>{"bad.dat"});
    }
}

} // namespace
