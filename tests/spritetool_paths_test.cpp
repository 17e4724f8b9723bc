// spritetool's FILE arguments read as the editor reads its path: a
// directory means the OBJECTS.DAT in it, any other path the file itself, and
// messages name the file so. A decoy OBJECTS.DAT in the working directory
// catches a command that falls back to the default.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "objfile/filelock.h"
#include "objfile/objectformat.h"
#include "spritetoolrun.h"

namespace {

// One file of a case: a name under the work directory, as put, get and at take it, with the bytes
// written there before the runs or expected there after them.
struct namedfile {
    std::string name;
    bytes data;
};

// Objects 0 and 1 of objects, swapped.
bytes swapped(bytes objects) {
    // The parameter is a copy, so the caller's bytes are untouched; swap_ranges exchanges the
    // objectblocksize bytes starting at block 0 with those starting at block 1, whole blocks for
    // whole blocks.
    std::swap_ranges(blockof(objects, 0), blockof(objects, 0) + objectblocksize,
                     blockof(objects, 1));
    return objects;
}

// oddobjects' marks in full 16 x 16 blocks, as an import writes them.
bytes importable() {
    // Starting from blankobjects, only the marked pixels get a colour; setblockpixel is given
    // objectside as the block's side, so each mark lands at its x, y in a full-sized block
    // whatever size oddobjects gives that object.
    bytes objects = blankobjects();
    for (const marked &mark : oddmarks)
        setblockpixel(blockof(objects, mark.objnum), objectside, mark.x, mark.y, mark.colour);
    return objects;
}

// A copy cut to size bytes; the cases cut to 1000, which check refuses with shortproblem.
bytes truncated(bytes objects, size_t size) {
    objects.resize(size);
    return objects;
}

// The reason check gives for a 1000-byte file, without its 'spritetool: PATH: ' prefix, so each
// case prepends the path it expects; 2144 is 16 blocks of 134 bytes.
const std::string shortproblem = "1000 bytes, expected 2144 (16 blocks of 134)\n";

// One case: the tree it builds in the work directory, the commands run against it, and what the
// last run must print and leave behind.
struct pathcase {
    const char *name;
    std::vector<const char *> dirs;             // made first, in order
    std::vector<namedfile> files;               // then written
    std::vector<const char *> links;            // "target=name" symbolic links
    std::vector<std::vector<std::string>> runs; // all but the last must succeed
    int status;                                 // of the last run
    std::string err;                            // of the last run
    std::string outstart;                       // what its output starts with
    std::vector<namedfile> after;               // files as they must be at the end
};

// The parameter supplies everything the test body builds in the fixture's work directory and then
// checks.
class SpritetoolPaths : public SpritetoolTest, public ::testing::WithParamInterface<pathcase> {};

TEST_P(SpritetoolPaths, ReadsAndWritesTheFileThePathNames) {
    const pathcase &c = GetParam();
    // Written blank before any of the case's files; the check after the runs compares it with
    // blankobjects again.
    put(objectfilename, blankobjects());
    // Directories are made in the listed order, so a nested one must follow its parent; mkdir
    // failing, also when the name already exists, stops the test.
    for (const char *dir : c.dirs)
        ASSERT_EQ(mkdir(at(dir).c_str(), 0755), 0) << dir;
    for (const namedfile &file : c.files)
        put(file.name, file.data);
    // Each entry is split at its first '=': the text before is stored verbatim as the link's
    // target and the text after names the link in the work directory. A relative target resolves
    // from the link's own directory, so "sub=linked" makes linked point at the sibling sub.
    for (std::string link : c.links) {
        size_t equals = link.find('=');
        ASSERT_EQ(symlink(link.substr(0, equals).c_str(), at(link.substr(equals + 1)).c_str()), 0);
    }
    runresult result;
    // Every run but the last is setup, such as the export that makes a sheet for a later import or
    // the swap that gives history something to list; one failing stops the test with that
    // command's name and error text.
    for (size_t run = 0; run < c.runs.size(); run++) {
        result = this->run(c.runs[run]);
        if (run + 1 < c.runs.size()) {
            ASSERT_EQ(result.status, 0) << c.runs[run][0] << ": " << result.err;
        }
    }
    // Only the last run's status, error text and output are judged.
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    // outstart is a prefix: an empty one accepts any output, since substr(0, 0) is empty, and a
    // longer one is compared with the output cut to its length.
    EXPECT_EQ(result.out.substr(0, c.outstart.size()), c.outstart);
    // Whatever the case did, the working directory's default file must still be blank.
    EXPECT_EQ(firstbytedifference(get(objectfilename), blankobjects()), "") << "the decoy changed";
    // Files not listed in after are not checked; a listed file holding other bytes is reported by
    // firstbytedifference under its name.
    for (const namedfile &file : c.after)
        EXPECT_EQ(firstbytedifference(get(file.name), file.data), "") << file.name;
}

// The check cases differ only in the path given: a directory, with or without a trailing slash, or
// a link to one gets OBJECTS.DAT appended once, while sub/hero.dat is read as itself. In
// AnEditOfAnotherNameChangesThatFile, sub/OBJECTS.DAT sits beside sub/hero.dat with other data and
// must stay as it was. RestoreWritesTheDirectorysFile expects oddobjects back after state 1 is
// restored over the swap.
INSTANTIATE_TEST_SUITE_P(
    Paths, SpritetoolPaths,
    ::testing::Values(
        pathcase{"ADirectoryMeansItsObjectsFile",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", truncated(oddobjects(), 1000)}},
                 {},
                 {{"check", "sub"}},
                 1,
                 "spritetool: sub/OBJECTS.DAT: " + shortproblem,
                 "",
                 {}},
        pathcase{"ATrailingSlashGetsNoSecondSlash",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", truncated(oddobjects(), 1000)}},
                 {},
                 {{"check", "sub/"}},
                 1,
                 "spritetool: sub/OBJECTS.DAT: " + shortproblem,
                 "",
                 {}},
        pathcase{"AnyOtherNameIsTheFileItself",
                 {"sub"},
                 {{"sub/hero.dat", truncated(oddobjects(), 1000)}},
                 {},
                 {{"check", "sub/hero.dat"}},
                 1,
                 "spritetool: sub/hero.dat: " + shortproblem,
                 "",
                 {}},
        pathcase{"ALinkToADirectoryIsThatDirectory",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", truncated(oddobjects(), 1000)}},
                 {"sub=linked"},
                 {{"check", "linked"}},
                 1,
                 "spritetool: linked/OBJECTS.DAT: " + shortproblem,
                 "",
                 {}},
        pathcase{"ADirectoryWithoutOneNamesTheMissingFile",
                 {"empty"},
                 {},
                 {},
                 {{"show", "empty"}},
                 1,
                 "spritetool: empty/OBJECTS.DAT: No such file or directory\n",
                 "",
                 {}},
        pathcase{"AnExportReadsTheDirectorysFile",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", oddobjects()}},
                 {},
                 {{"export", "sub", "-o", "out.bin"}},
                 0,
                 "",
                 "",
                 {{"out.bin", oddobjects()}}},
        pathcase{"AnImportWritesTheDirectorysFile",
                 {"sub", "other"},
                 {{"sub/OBJECTS.DAT", importable()}},
                 {},
                 {{"export", "sub", "-o", "sheet.png"}, {"import", "sheet.png", "-o", "other"}},
                 0,
                 "",
                 "",
                 {{"other/OBJECTS.DAT", importable()}}},
        pathcase{"AnImportKeepsAnExistingFileInTheDirectory",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", oddobjects()}},
                 {},
                 {{"export", "sub", "-o", "sheet.png"}, {"import", "sheet.png", "-o", "sub"}},
                 1,
                 "spritetool: sub/OBJECTS.DAT: already exists (use --force to replace it)\n",
                 "",
                 {{"sub/OBJECTS.DAT", oddobjects()}}},
        pathcase{"AnEditChangesTheDirectorysFile",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", oddobjects()}},
                 {},
                 {{"swap", "0", "1", "sub"}},
                 0,
                 "",
                 "",
                 {{"sub/OBJECTS.DAT", swapped(oddobjects())}}},
        pathcase{
            "AnEditOfAnotherNameChangesThatFile",
            {"sub"},
            {{"sub/hero.dat", oddobjects()}, {"sub/OBJECTS.DAT", colourfulobjects()}},
            {},
            {{"swap", "0", "1", "sub/hero.dat"}},
            0,
            "",
            "",
            {{"sub/hero.dat", swapped(oddobjects())}, {"sub/OBJECTS.DAT", colourfulobjects()}}},
        pathcase{"HistoryListsTheDirectorysFile",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", oddobjects()}},
                 {},
                 {{"swap", "0", "1", "sub"}, {"history", "sub"}},
                 0,
                 "",
                 "0  ",
                 {}},
        pathcase{"RestoreWritesTheDirectorysFile",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", oddobjects()}},
                 {},
                 {{"swap", "0", "1", "sub"}, {"restore", "1", "sub"}},
                 0,
                 "",
                 "sub/OBJECTS.DAT: every object restored from state 1 of ",
                 {{"sub/OBJECTS.DAT", oddobjects()}}},
        pathcase{"AnEditWaitsForUnsavedEditsBesideTheDirectorysFile",
                 {"sub"},
                 {{"sub/OBJECTS.DAT", oddobjects()},
                  {"sub/.OBJECTS.DAT.recovery", recoverycopy(blankobjects())}},
                 {},
                 {{"rotate", "2", "sub"}},
                 1,
                 "spritetool: sub/OBJECTS.DAT: an editor's unsaved edits are in "
                 "sub/.OBJECTS.DAT.recovery; start the editor and save them before editing "
                 "here\n",
                 "",
                 {{"sub/OBJECTS.DAT", oddobjects()}}}),
    casename<pathcase>);

// The name /proc gives this process, as a lock refusal names its holder.
std::string processname() {
    // /proc/self/comm ends in a newline, which is cut; if find gives npos, substr keeps the whole
    // text.
    std::string name = readtext("/proc/self/comm");
    return name.substr(0, name.find('\n'));
}

// Only the arguments vary; every case runs against the same locked sub/OBJECTS.DAT.
struct lockedcase {
    const char *name;
    std::vector<std::string> args;
};

class SpritetoolLockedPaths : public SpritetoolTest,
                              public ::testing::WithParamInterface<lockedcase> {};

// The lock is taken through the absolute path, the command names the
// directory: one file, one lock, and the refusal names the file as given.
TEST_P(SpritetoolLockedPaths, AreRefusedNamingTheFileAndTheHolder) {
    ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
    put("sub/OBJECTS.DAT", oddobjects());
    // The export gives AnImport its sheet and the swap gives ARestore a state 1 to return to; both
    // run before the lock is taken, so both succeed.
    ASSERT_EQ(run({"export", "sub", "-o", "sheet.png"}).status, 0);
    ASSERT_EQ(run({"swap", "0", "1", "sub"}).status, 0);
    filelock editor;
    char why[PATH_MAX + 256];
    // The lock is taken by this process through the absolute path while the commands are given sub
    // or sub/, so a refusal shows both spellings reach the same file; why receives lockfile's
    // reason if it fails, sized for a full path and some text.
    ASSERT_TRUE(lockfile(at("sub/OBJECTS.DAT").c_str(), &editor, why, sizeof why)) << why;
    runresult result = run(GetParam().args);
    // Released straight after the run and before the checks.
    unlockfile(&editor);
    EXPECT_EQ(result.status, 1);
    // The holder is this test process, so its name from /proc and its pid are what the refusal
    // must show.
    EXPECT_EQ(result.err, "spritetool: sub/OBJECTS.DAT: in use by " + processname() + " (process " +
                              std::to_string(getpid()) + ")\n");
    // Still the swapped data the setup left: the refused command wrote nothing, not even the
    // import with --force.
    EXPECT_EQ(firstbytedifference(get("sub/OBJECTS.DAT"), swapped(oddobjects())), "");
}

// AnEdit passes sub/ with its trailing slash and AnImport adds --force, so neither the spelling
// nor forcing gets past the lock.
INSTANTIATE_TEST_SUITE_P(
    Paths, SpritetoolLockedPaths,
    ::testing::Values(lockedcase{"AnEdit", {"clear", "2", "sub/"}},
                      lockedcase{"ARestore", {"restore", "1", "sub"}},
                      lockedcase{"AnImport", {"import", "sheet.png", "-o", "sub", "--force"}}),
    casename<lockedcase>);

} // namespace
