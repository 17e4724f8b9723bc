// OBJECTS.DAT through the editor: exact bytes loaded and saved, files refused
// untouched, and saves that fail keeping the old file and leaving a rescue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "badobjectfiles.h"
#include "editor/editor.h"
#include "objectfixtures.h"
#include "platform/graphics.h"
#include "scripted.h"
#include "tempdir.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory, with TMPDIR (for rescue files) in
// another and HOME, the last place for one, in a third.
class ObjectFileTest : public testing::Test {
  protected:
    // Members are built in declaration order: the three directories first, then the references
    // into them, then the environment settings that read rescuedir, so moving a line above the one
    // it uses would bind to an unbuilt member.
    tempdir workdir{"objfile"}, rescues{"rescue"}, homedir{"home"};
    const std::string &work = workdir.path();
    const std::string &rescuedir = rescues.path();
    // TMPDIR points at rescues and HOME at homedir, so each rescue place the editor tries is a
    // directory this test can list.
    scopedenv tmpdirvar{"TMPDIR", rescuedir}, homevar{"HOME", homedir.path()};
    // Holds the process's umask from before SetUp so TearDown can put it back.
    mode_t oldmask = 0;

    // The umask of 022 makes the mode of a newly created file predictable;
    // FirstRunCreatesBlankObjectsQuietly expects 0644 under it.
    void SetUp() override {
        workdir.enter();
        oldmask = umask(022);
        // Every test starts from an empty key script; tests that need keys script their own before
        // running the editor.
        scriptkeys({});
    }

    void TearDown() override { umask(oldmask); }

    // Runs the editor, expecting it to succeed quietly.
    void edit(const std::vector<int> &keys) {
        // A quiet success means status 0, nothing on standard error and no rescue file left behind
        // in rescuedir.
        scriptkeys(keys);
        testing::internal::CaptureStderr();
        EXPECT_EQ(spritedit(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(directoryentries(rescuedir), std::vector<std::string>{});
    }
};

// Block 3 of smallblockfile() is 8 x 4, one byte per plane row; the rest of
// its 134 bytes is filler that must not be painted.
constexpr size_t block3 = 3 * blockbytes;
// Per row, the first byte gives bit 3 of each pixel's colour and the last gives bit 0, and pixel x
// reads bit 7 - x; pixel 1 of row 0 reads 0, 0, 0, 1 from 0x00, 0x0F, 0x33, 0x55 and is colour 1,
// and row 2's 0xFF, 0x00, 0x00, 0xFF makes each pixel 8 + 1 = 9.
const byte smallplanerows[4][4] = {
    {0x00, 0x0F, 0x33, 0x55}, // colours 0..7
    {0xFF, 0x0F, 0x33, 0x55}, // colours 8..15
    {0xFF, 0x00, 0x00, 0xFF}, // all colour 9
    {0x00, 0x80, 0x80, 0x00}, // colour 6, then 0
};
// The colours the rows above decode to, pixel by pixel, as SmallerBlockPaintsOnlyItsPixels expects
// them on screen.
const byte smallcolours[4][8] = {{0, 1, 2, 3, 4, 5, 6, 7},
                                 {8, 9, 10, 11, 12, 13, 14, 15},
                                 {9, 9, 9, 9, 9, 9, 9, 9},
                                 {6, 0, 0, 0, 0, 0, 0, 0}};

// The whole block is first set to 0xFF so that any filler the editor wrongly painted would show as
// colour 15; 7 and 3 in the first and third header bytes give the 8 x 4 size.
bytes smallblockfile() {
    bytes file = fixturefile();
    std::fill(file.begin() + block3, file.begin() + block3 + blockbytes, 0xFF);
    file[block3] = 7;
    file[block3 + 1] = 0;
    file[block3 + 2] = 3;
    file[block3 + 3] = 0;
    // An 8-pixel row is one byte per plane, so each row takes 4 bytes after the 4-byte header.
    for (int y = 0; y < 4; y++)
        for (int plane = 0; plane < 4; plane++)
            file[block3 + 4 + 4 * y + plane] = smallplanerows[y][plane];
    return file;
}

// What smallblockfile() is saved as: a full 16 x 16 block, colour 0 outside 8 x 4.
bytes smallblocksaved() {
    // The saved block keeps the fixture's header and zeroes everything after it; a 16-pixel row
    // takes two bytes per plane, 8 per row, and each old row's byte goes into the left byte of its
    // plane pair, leaving the right half of the block colour 0.
    bytes saved = fixturefile();
    std::fill(saved.begin() + block3 + 4, saved.begin() + block3 + blockbytes, 0);
    for (int y = 0; y < 4; y++)
        for (int plane = 0; plane < 4; plane++)
            saved[block3 + 4 + 8 * y + 2 * plane] = smallplanerows[y][plane];
    return saved;
}

// before and after are functions rather than stored bytes, so each case builds its file fresh when
// it runs.
struct roundtripcase {
    const char *name;
    bytes (*before)();
    std::vector<int> keys;
    bytes (*after)();
};

const roundtripcase roundtripcases[] = {
    {"Escape alone writes the same bytes back", fixturefile, {}, fixturefile},
    {"trailing bytes are saved as zero",
     [] {
         // Writes nonzero bytes into the last two of each 134-byte block, past the 4-byte header
         // and the 16 rows of 8 bytes; since fixturefile() is expected back, the save must not
         // carry them over.
         bytes file = fixturefile();
         // The loop steps from block start to block start, 0, 134, 268 and so on, while below
         // filebytes.
         for (size_t block = 0; block < filebytes; block += blockbytes) {
             file[block + blockbytes - 2] = 0x5A;
             file[block + blockbytes - 1] = 0xC3;
         }
         return file;
     },
     {},
     fixturefile},
    {"an edit reaches the file", fixturefile, paintright, [] { return withedit(fixturefile()); }},
    {"a smaller block is saved as a full block", smallblockfile, {}, smallblocksaved},
};

// After each run the directory must hold only the file and its history, so no lock or recovery
// file may be left after a good save.
TEST_F(ObjectFileTest, FileInKeysBytesOut) {
    for (const roundtripcase &c : roundtripcases) {
        SCOPED_TRACE(c.name);
        writebytes(objects, c.before());
        edit(c.keys);
        // firstbytedifference gives an empty string when the two byte strings are equal, and
        // otherwise a description of where they differ.
        EXPECT_EQ(firstbytedifference(readbytes(objects), c.after()), "");
        EXPECT_EQ(directoryentries(work),
                  (std::vector<std::string>{".OBJECTS.DAT.history", objects}));
    }
}

// Only the 8 x 4 pixels may take the block's colours; the 0xFF filler past them must not reach the
// screen, so the rest of the 16 x 16 area must stay 0.
TEST_F(ObjectFileTest, SmallerBlockPaintsOnlyItsPixels) {
    writebytes(objects, smallblockfile());
    edit({});
    // The first screen recorded at a wait is inspected; the assertion keeps front() from being
    // read on an empty list.
    ASSERT_FALSE(screensatwait().empty());
    const std::vector<byte> &screen = screensatwait().front();
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            byte expected = x < 8 && y < 4 ? smallcolours[y][x] : 0;
            // The screen is one byte per pixel, row times screenwidth plus column, and object 3's
            // area starts at column 150, row 61.
            EXPECT_EQ(screen[(61 + y) * screenwidth + 150 + x], expected)
                << "object 3 pixel (" << x << ", " << y << ")";
        }
}

// With no OBJECTS.DAT, the run must create a regular file of blank objects with mode 0644, plus
// its history, and say nothing.
TEST_F(ObjectFileTest, FirstRunCreatesBlankObjectsQuietly) {
    edit({});
    struct stat status;
    ASSERT_EQ(stat(objects, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(firstbytedifference(readbytes(objects), blankfile()), "");
    EXPECT_EQ(directoryentries(work), (std::vector<std::string>{".OBJECTS.DAT.history", objects}));
}

// remove_all is used because a bad case may be a directory or another kind of entry, not just a
// file.
TEST_F(ObjectFileTest, FileOutsideTheFormatIsRefusedAndLeftAlone) {
    for (const badobjectfile &bad : badobjectfiles) {
        SCOPED_TRACE(bad.name);
        fs::remove_all(objects);
        ASSERT_EQ(makebadobjectfile(bad, objects), "");

        // Keys that paint are scripted, so a refusal that still saved would show up as a change to
        // the file.
        scriptkeys(paintright);
        testing::internal::CaptureStderr();
        EXPECT_EQ(spritedit(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("spritedit: OBJECTS.DAT: ") + bad.reason + "\n");

        // Only OBJECTS.DAT may remain: a refused file gets no history, lock or recovery beside it
        // and no rescue file.
        EXPECT_EQ(directoryentries(work), std::vector<std::string>{objects});
        EXPECT_EQ(directoryentries(rescuedir), std::vector<std::string>{});
        // An empty result means the bad file is as makebadobjectfile left it.
        EXPECT_EQ(badobjectfilechange(bad, objects), "");
    }
}

// The directory a fault removes; the scriptatend action cannot capture it.
std::string removeddir;

// One way a save can fail, with the reason text expected in the messages and what must survive it.
struct savefaultcase {
    const char *name;
    bool oldfile;    // OBJECTS.DAT holds the fixture before the run
    void (*fault)(); // made while the editor waits
    const char *reason;
    bool rescued; // the rescue file can be written
    // The unsaved edit stays beside the file too, for the next start there.
    bool recoverykept;
};

const savefaultcase savefaultcases[] = {
    {"a directory appears where the file goes", false, [] { mkdir(objects, 0755); },
     "Is a directory", true, true},
    {"the directory is removed", true,
     [] {
         // rmdir removes only an empty directory, so the file, the lock and the history are
         // unlinked first.
         unlink(objects);
         unlink(".OBJECTS.DAT.lock");
         unlink(".OBJECTS.DAT.history");
         rmdir(removeddir.c_str());
     },
     "No such file or directory", true, false},
    {"the file-size limit is below the file's size", true,
     [] {
         // SIGXFSZ is ignored so that writing past the 1000-byte limit fails with "File too large"
         // instead of ending the process; 1000 is below the 2144 bytes of a full file, and the
         // rescue writes fail the same way.
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit;
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = 1000;
         setrlimit(RLIMIT_FSIZE, &limit);
     },
     "File too large", false, false},
};

// Set before the loop so the directory-removing fault, a plain function pointer, can reach the
// work path.
TEST_F(ObjectFileTest, FailedSaveKeepsTheOldFileAndRescuesTheObjects) {
    removeddir = work;
    for (const savefaultcase &c : savefaultcases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a freshly made, empty work directory, since the previous case's
        // fault may have removed it or left entries in it.
        fs::remove_all(work); // a fault may have removed it
        ASSERT_TRUE(fs::create_directory(work));
        ASSERT_EQ(chdir(work.c_str()), 0);
        if (c.oldfile)
            writebytes(objects, fixturefile());

        // Status 1 is expected for every fault, whether or not the objects could be rescued.
        childrun run = runeditor(paintright, c.fault);
        EXPECT_EQ(run.status, 1);

        std::string failed = std::string("spritedit: cannot save OBJECTS.DAT: ") + c.reason;
        std::vector<std::string> rescues = directoryentries(rescuedir);
        // Exactly one rescue file is expected; its fixed length checks the six characters between
        // the prefix and the name.
        if (c.rescued) {
            ASSERT_EQ(rescues.size(), 1u);
            const std::string &name = rescues[0];
            // spritedit-rescue-XXXXXX-NAME: the file's name keeps its extension.
            EXPECT_EQ(name.size(), std::string("spritedit-rescue-XXXXXX-OBJECTS.DAT").size());
            EXPECT_EQ(name.rfind("spritedit-rescue-", 0), 0u);
            // 12 is the length of "-OBJECTS.DAT".
            EXPECT_EQ(name.substr(name.size() - 12), "-OBJECTS.DAT");
            std::string path = rescuedir + "/" + name;
            EXPECT_EQ(run.stderrtext, failed + "; your objects are in " + path + "\n");
            // The rescue holds the edit applied to whatever was loaded: the fixture, or the blank
            // objects when no file existed.
            bytes expected = withedit(c.oldfile ? fixturefile() : blankfile());
            EXPECT_EQ(firstbytedifference(readbytes(path), expected), "");
            // Mode 0600 leaves the rescued objects readable only by their owner.
            EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600)) << "others could read it";
            // Removed so that the next case's check of rescuedir starts empty.
            fs::remove(path);
        } else {
            // Every place for a rescue file was tried, each with the same result.
            EXPECT_EQ(rescues, std::vector<std::string>{});
            EXPECT_EQ(directoryentries(homedir.path()), std::vector<std::string>{});
            // The places are listed in the order tried: TMPDIR, then /tmp, then HOME, each with
            // its reason.
            std::string tried = rescuedir + ": " + c.reason + "; /tmp: " + c.reason + "; " +
                                homedir.path() + ": " + c.reason;
            EXPECT_EQ(run.stderrtext,
                      failed + "; no rescue file could be written either: " + tried + "\n");
        }

        // Only the removed-directory case gets here with no work directory.
        if (!fs::exists(work))
            continue; // nothing left to keep
        // Only the first filebytes bytes of the recovery copy are compared; anything beyond them
        // is not checked here.
        if (c.recoverykept) {
            EXPECT_EQ(directoryentries(work),
                      (std::vector<std::string>{".OBJECTS.DAT.history", ".OBJECTS.DAT.recovery",
                                                objects}));
            bytes copy = readbytes(".OBJECTS.DAT.recovery");
            copy.resize(std::min(copy.size(), filebytes));
            bytes expected = withedit(c.oldfile ? fixturefile() : blankfile());
            EXPECT_EQ(firstbytedifference(copy, expected), "");
            fs::remove(".OBJECTS.DAT.recovery");
        } else {
            EXPECT_EQ(directoryentries(work),
                      (std::vector<std::string>{".OBJECTS.DAT.history", objects}));
        }
        // Whatever happened, the old file is byte for byte intact, or the directory the fault made
        // stays empty.
        if (c.oldfile)
            EXPECT_EQ(firstbytedifference(readbytes(objects), fixturefile()), "");
        else
            EXPECT_TRUE(fs::is_directory(objects) && fs::is_empty(objects));
    }
}

// The mode is set to 0640, away from the 0644 a new file would get, so keeping it is something the
// save must do.
TEST_F(ObjectFileTest, SaveKeepsTheOldPermissionBitsAndOwner) {
    writebytes(objects, fixturefile());
    ASSERT_EQ(chmod(objects, 0640), 0);
    // Another owner can be given only by root, as in CI; others keep their own.
    uid_t owner = geteuid() == 0 ? 4321 : geteuid();
    gid_t group = geteuid() == 0 ? 4322 : getegid();
    ASSERT_EQ(chown(objects, owner, group), 0);
    edit(paintright);
    struct stat status;
    ASSERT_EQ(stat(objects, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(firstbytedifference(readbytes(objects), withedit(fixturefile())), "");
    EXPECT_EQ(directoryentries(work), (std::vector<std::string>{".OBJECTS.DAT.history", objects}));
}

struct linkcase {
    const char *name;
    bool targetexists;
};

const linkcase linkcases[] = {
    {"link to the file", true},
    {"dangling link: the file is created where it points", false},
};

// The link is relative, sub/real.dat, and each case rebuilds sub and the link from scratch.
TEST_F(ObjectFileTest, SaveThroughASymbolicLinkKeepsTheLink) {
    for (const linkcase &c : linkcases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("sub");
        fs::remove(objects);
        ASSERT_EQ(mkdir("sub", 0755), 0);
        if (c.targetexists)
            writebytes("sub/real.dat", fixturefile());
        ASSERT_EQ(symlink("sub/real.dat", objects), 0);

        edit(paintright);

        // The link must survive as a link with the same target, not be replaced by a regular file.
        ASSERT_TRUE(fs::is_symlink(objects));
        EXPECT_EQ(fs::read_symlink(objects), "sub/real.dat");
        EXPECT_EQ(directoryentries(work), (std::vector<std::string>{objects, "sub"}));
        // The history is kept beside the target, named after it, not beside the link.
        EXPECT_EQ(directoryentries("sub"),
                  (std::vector<std::string>{".real.dat.history", "real.dat"}));
        bytes expected = withedit(c.targetexists ? fixturefile() : blankfile());
        EXPECT_EQ(firstbytedifference(readbytes("sub/real.dat"), expected), "");
    }
}

} // namespace
