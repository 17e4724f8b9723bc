// spritetool history and restore run as a user runs them, on histories the
// test writes through the history code with times it chooses: the listing's
// exact lines, the restored file's exact bytes, what the history holds after,
// the lock that keeps a restore off a file being edited, and misuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "objfile/filelock.h"
#include "objfile/history.h"
#include "spritetoolrun.h"

namespace {

constexpr long long newyear = 1767225600; // 2026-01-01 00:00:00 UTC

// Objects of base with those listed painted over in colour 15.
bytes paintedover(const bytes &base, std::vector<int> objnums) {
    // Starts from a copy of base and sets the diagonal (y, y) of each listed object to colour 15.
    // Painting the same object twice changes nothing further.
    bytes objects = base;
    for (int objnum : objnums)
        for (int y = 0; y < objectside; y++)
            setblockpixel(blockof(objects, objnum), objectside, y, y, 15);
    return objects;
}

// Objects of into with those listed taken from from.
bytes mixed(const bytes &into, const bytes &from, std::vector<int> objnums) {
    bytes objects = into;
    for (int objnum : objnums)
        std::copy(from.begin() + objnum * long(objectblocksize),
                  from.begin() + (objnum + 1) * long(objectblocksize),
                  objects.begin() + objnum * long(objectblocksize));
    return objects;
}

// The states recorded, oldest first: 0 differs from the file in object 0,
// 1 is the file, 2 differs in objects 0, 3, 4, 5 and 9.
const bytes file = colourfulobjects();
const bytes oldest = paintedover(file, {0});
const bytes newest = paintedover(file, {0, 3, 4, 5, 9});
// What the file holds when a restore runs: none of the states.
const bytes edited = paintedover(file, {7});

class HistoryCommands : public SpritetoolTest {
  protected:
    void SetUp() override {
        SpritetoolTest::SetUp();
        // The variable is set after the base setup and before any run, so local times equal the
        // UTC seconds recorded here.
        setenv("TZ", "UTC", 1); // the tool prints local times
    }

    // Records the three states in the history of name.
    void writehistory(const std::string &name = objectfilename) {
        // Times are seconds. 61 lands one minute and one second after newyear, and 3723 lands one
        // hour, two minutes and three seconds after it.
        const std::pair<const bytes *, long long> states[] = {
            {&oldest, newyear}, {&file, newyear + 61}, {&newest, newyear + 3723}};
        // Room for a path plus the reason text written by the history code.
        char why[PATH_MAX + 256];
        // The states are recorded in this order, so state 0 of a listing, the newest, is newest.
        // An ASSERT failing here returns only from writehistory, and the test goes on after it.
        for (const auto &[objects, time] : states)
            ASSERT_TRUE(recordhistory(at(name).c_str(), objects->data(), time, why, sizeof why))
                << why;
    }

    // The objects of each state of name's history, oldest first.
    std::vector<bytes> historyof(const std::string &name = objectfilename) {
        std::vector<historystate> states;
        bool found = false;
        char why[PATH_MAX + 256];
        // EXPECT rather than ASSERT: a failed read gives an empty vector, which the caller's size
        // check then reports.
        EXPECT_TRUE(readhistory(at(name).c_str(), &states, &found, why, sizeof why)) << why;
        std::vector<bytes> objects;
        for (const historystate &state : states)
            objects.emplace_back(state.objects, state.objects + objectfilesize);
        return objects;
    }
};

struct listingcase {
    const char *name;
    std::vector<std::string> args;
    // The history is written whether or not the file exists. This pointer sets only what it is
    // compared with.
    const bytes *present; // the file's contents; nullptr: no file
    int status;
    std::string out, err;
};

class HistoryListing : public HistoryCommands, public ::testing::WithParamInterface<listingcase> {};

TEST_P(HistoryListing, SaysWhatEachStateIsAgainstTheFile) {
    const listingcase &c = GetParam();
    writehistory();
    if (c.present != nullptr)
        put(objectfilename, *c.present);
    runresult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}

// Listings number states newest first. With the file equal to newest, state 2 (oldest) differs
// only in 3-5 and 9, because both painted object 0 the same way. Runs of numbers print as ranges
// like 3-5.
const listingcase listingcases[] = {
    {"newest first, with the objects that differ",
     {"history"},
     &file,
     0,
     "0  2026-01-01 01:02:03  objects 0, 3-5, 9 differ\n"
     "1  2026-01-01 00:01:01  same as the file\n"
     "2  2026-01-01 00:00:00  object 0 differs\n",
     ""},
    {"the file named is the one compared",
     {"history", "OBJECTS.DAT"},
     &newest,
     0,
     "0  2026-01-01 01:02:03  same as the file\n"
     "1  2026-01-01 00:01:01  objects 0, 3-5, 9 differ\n"
     "2  2026-01-01 00:00:00  objects 3-5, 9 differ\n",
     ""},
    {"a missing file differs in every object",
     {"history"},
     nullptr,
     0,
     "0  2026-01-01 01:02:03  objects 0-15 differ\n"
     "1  2026-01-01 00:01:01  objects 0-15 differ\n"
     "2  2026-01-01 00:00:00  objects 0-15 differ\n",
     ""},
    {"another file has no history",
     {"history", "other.dat"},
     &file,
     1,
     "",
     "spritetool: other.dat: no history (.other.dat.history)\n"},
    {"a state out of range is named with the range",
     {"history", "--show", "3"},
     &file,
     1,
     "",
     "spritetool: OBJECTS.DAT: no state 3 in the history (0 to 2)\n"},
    {"--show needs a number",
     {"history", "--show", "x"},
     &file,
     2,
     "",
     "spritetool: --show takes the number of a state, not 'x'\n"
     "usage: spritetool history [FILE] [--show N]\n"},
};

INSTANTIATE_TEST_SUITE_P(Spritetool, HistoryListing, ::testing::ValuesIn(listingcases),
                         [](const ::testing::TestParamInfo<listingcase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; c++)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(HistoryCommands, ShowDrawsAStateAsShowDrawsAFile) {
    writehistory();
    put(objectfilename, file);
    // A second file holding the newest state, so show can draw it for comparison.
    put("newest.dat", newest);
    runresult shown = run({"history", "--show", "0"});
    runresult expected = run({"show", "newest.dat"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, expected.out);
    // Proves --show draws the state it is given, not the file on disk.
    EXPECT_NE(run({"history", "--show", "1"}).out, expected.out) << "state 1 is another";
}

struct restorecase {
    const char *name;
    std::vector<std::string> args;
    const bytes *present; // nullptr: no file
    int status;
    std::string out, err;
    // Compared against the file read back after the run.
    bytes after;                 // the file after the run; empty: no file
    // The whole history afterwards, oldest first.
    std::vector<bytes> recorded; // the history after the run
};

class Restore : public HistoryCommands, public ::testing::WithParamInterface<restorecase> {};

TEST_P(Restore, WritesTheStateAndRecordsBothSides) {
    const restorecase &c = GetParam();
    writehistory();
    if (c.present != nullptr)
        put(objectfilename, *c.present);
    runresult result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    // Every case leaves a file behind: either the one put before the run, or the one the restore
    // wrote.
    EXPECT_EQ(firstbytedifference(get(objectfilename), c.after), "");
    std::vector<bytes> recorded = historyof();
    ASSERT_EQ(recorded.size(), c.recorded.size());
    for (size_t i = 0; i < recorded.size(); i++)
        EXPECT_EQ(firstbytedifference(recorded[i], c.recorded[i]), "") << "state " << i;
    EXPECT_EQ(listing(), (std::vector<std::string>{".OBJECTS.DAT.history", "OBJECTS.DAT"}))
        << "no lock or temporary file is left";
}

// One byte short: 2143 against 2144.
const bytes badsize(objectfilesize - 1, 0);

// A finished restore appends the file as it was, then the restored result. The first case
// therefore ends with edited, then file. The before side is skipped when it equals the newest
// state, when there is no file, or when the file is the wrong size. Every refusal leaves the three
// states written by writehistory.
const restorecase restorecases[] = {
    {"a whole state replaces the file",
     {"restore", "1"},
     &edited,
     0,
     "OBJECTS.DAT: every object restored from state 1 of 2026-01-01 00:01:01\n",
     "",
     file,
     {oldest, file, newest, edited, file}},
    {"one object comes back, the rest stay",
     {"restore", "2", "--objects", "0"},
     &edited,
     0,
     "OBJECTS.DAT: object 0 restored from state 2 of 2026-01-01 00:00:00\n",
     "",
     mixed(edited, oldest, {0}),
     {oldest, file, newest, edited, mixed(edited, oldest, {0})}},
    {"a list with a range takes just those",
     {"restore", "0", "--objects=9,3-4"},
     &edited,
     0,
     "OBJECTS.DAT: objects 3, 4, 9 restored from state 0 of 2026-01-01 01:02:03\n",
     "",
     mixed(edited, newest, {3, 4, 9}),
     {oldest, file, newest, edited, mixed(edited, newest, {3, 4, 9})}},
    {"the file's state equal to the newest is not recorded twice",
     {"restore", "2"},
     &newest,
     0,
     "OBJECTS.DAT: every object restored from state 2 of 2026-01-01 00:00:00\n",
     "",
     oldest,
     {oldest, file, newest, oldest}},
    {"a missing file is written whole",
     {"restore", "1"},
     nullptr,
     0,
     "OBJECTS.DAT: every object restored from state 1 of 2026-01-01 00:01:01\n",
     "",
     file,
     {oldest, file, newest, file}},
    {"a missing file's other objects are blank",
     {"restore", "0", "--objects", "9"},
     nullptr,
     0,
     "OBJECTS.DAT: object 9 restored from state 0 of 2026-01-01 01:02:03\n",
     "",
     mixed(blankobjects(), newest, {9}),
     {oldest, file, newest, mixed(blankobjects(), newest, {9})}},
    {"a file outside the format is replaced whole but not recorded",
     {"restore", "1"},
     &badsize,
     0,
     "OBJECTS.DAT: every object restored from state 1 of 2026-01-01 00:01:01\n",
     "",
     file,
     {oldest, file, newest, file}},
    {"a file outside the format cannot lend its other objects",
     {"restore", "1", "--objects", "0"},
     &badsize,
     1,
     "",
     "spritetool: OBJECTS.DAT: 2143 bytes, expected 2144 (16 blocks of 134); restore every "
     "object, or mend the file first\n",
     badsize,
     {oldest, file, newest}},
    {"a state out of range changes nothing",
     {"restore", "3"},
     &edited,
     1,
     "",
     "spritetool: OBJECTS.DAT: no state 3 in the history (0 to 2)\n",
     edited,
     {oldest, file, newest}},
    {"no state number is misuse",
     {"restore", "--objects", "0"},
     &edited,
     2,
     "",
     "spritetool: restore needs N, the number of a state (spritetool history lists them)\n"
     "usage: spritetool restore N [FILE] [--objects LIST]\n",
     edited,
     {oldest, file, newest}},
    {"a name where the number goes is misuse",
     {"restore", "OBJECTS.DAT", "1"},
     &edited,
     2,
     "",
     "spritetool: state numbers are whole numbers, not 'OBJECTS.DAT'\n"
     "usage: spritetool restore N [FILE] [--objects LIST]\n",
     edited,
     {oldest, file, newest}},
};

INSTANTIATE_TEST_SUITE_P(Spritetool, Restore, ::testing::ValuesIn(restorecases),
                         [](const ::testing::TestParamInfo<restorecase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; c++)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(HistoryCommands, AnObjectListOutsideZeroToFifteenIsMisuse) {
    // Each of these is refused whole: past 15, an empty list, an empty item, letters, a leading
    // dash, an open range, and a valid item beside a bad range.
    const char *lists[] = {"16", "3-16", "", "1,,2", "a", "-3", "2-", "0,15-16"};
    writehistory();
    put(objectfilename, edited);
    for (const char *list : lists) {
        // Labels each failure with the list being tested.
        SCOPED_TRACE(std::string("--objects '") + list + "'");
        runresult result = run({"restore", "0", "--objects", list});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, std::string("spritetool: --objects takes object numbers 0 to 15 and "
                                          "ranges, as 0-3,8, not '") +
                                  list +
                                  "'\nusage: spritetool restore N [FILE] [--objects LIST]\n");
        // The file is checked after every refusal, so a partial write by any one list would show.
        EXPECT_EQ(firstbytedifference(get(objectfilename), edited), "");
    }
}

TEST_F(HistoryCommands, ARestoreIsUndoneByAnother) {
    writehistory();
    put(objectfilename, edited);
    // The restore appends edited and then oldest, giving five states. Newest first, state 0 is the
    // restored file and state 1 is edited.
    ASSERT_EQ(run({"restore", "2"}).status, 0);
    ASSERT_EQ(firstbytedifference(get(objectfilename), oldest), "");
    // State 1 is now what the file held before the restore.
    std::string listed = run({"history"}).out;
    // Takes the listing's second line, which is state 1.
    std::string second = listed.substr(listed.find('\n') + 1);
    second = second.substr(0, second.find('\n'));
    // Three characters of number and spaces, then a 19-character time and two spaces, make 24.
    // Cutting there drops the time, which comes from the restore's own run. Edited and oldest
    // differ in objects 0 and 7.
    EXPECT_EQ(second.substr(0, 3) + second.substr(24), "1  objects 0, 7 differ") << listed;
    // Restoring state 1 puts back what the first restore replaced.
    ASSERT_EQ(run({"restore", "1"}).status, 0);
    EXPECT_EQ(firstbytedifference(get(objectfilename), edited), "");
}

TEST_F(HistoryCommands, ARestoreWaitsForAnEditorsUnsavedEdits) {
    writehistory();
    put(objectfilename, edited);
    // The recovery copy's contents play no part here; its presence is what blocks the restore.
    put(".OBJECTS.DAT.recovery", file);
    runresult result = run({"restore", "1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: OBJECTS.DAT: an editor's unsaved edits are in "
                          ".OBJECTS.DAT.recovery; start the editor and save them first\n");
    EXPECT_EQ(firstbytedifference(get(objectfilename), edited), "");
    // Still the three written states: a refused restore records nothing.
    EXPECT_EQ(historyof().size(), 3u);
}

TEST_F(HistoryCommands, ARestoreOfAFileBeingEditedIsRefusedNamingTheEditor) {
    writehistory();
    put(objectfilename, edited);
    filelock lock;
    char why[PATH_MAX + 256];
    ASSERT_TRUE(lockfile(at(objectfilename).c_str(), &lock, why, sizeof why)) << why;
    runresult result = run({"restore", "1"});
    // Released right after the run, before any check, so a failing check never leaves the lock
    // held.
    unlockfile(&lock);
    char command[32] = "";
    // On Linux this file holds the process's command name followed by a newline. The tool is
    // expected to name the holder the same way, since the holder is this process.
    FILE *comm = fopen("/proc/self/comm", "r");
    ASSERT_NE(comm, nullptr);
    ASSERT_NE(fgets(command, sizeof command, comm), nullptr);
    fclose(comm);
    // Strips the newline so the name can be compared inside the message.
    command[strcspn(command, "\n")] = '\0';
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "spritetool: OBJECTS.DAT: in use by " + std::string(command) +
                              " (process " + std::to_string(getpid()) + ")\n");
    EXPECT_EQ(firstbytedifference(get(objectfilename), edited), "");
    EXPECT_EQ(historyof().size(), 3u);
}

} // namespace
