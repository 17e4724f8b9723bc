// The history file: exact record bytes, which appends add a record, thinning
// by age with a clock the test sets, files cut at every byte or damaged in
// the middle, and files planted by someone else.
#include "objfile/history.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "tempdir.h"
#include "testfiles.h"

namespace {

// The layout, pinned here apart from the code under test.
constexpr size_t recordbytes = 4 + 8 + 2144 + 4;
// Seconds, the unit of every time in a record; the thinning cases write ages as sums of these, so
// 2 * hour + 10 * minute is an age of 7800.
constexpr long long minute = 60, hour = 3600, day = 86400;
// A clock that sits on a day's start, so that ages map to known periods.
constexpr long long now = 20000 * day;

// A state told apart by its seed: every byte differs from a neighbour's.
bytes stateof(int seed) {
    // 2144 bytes, the objects part of recordbytes. Seeds 1 and 2 give 14 and 27 at byte 0; because
    // 13 is odd, two seeds give equal bytes only when they are a multiple of 256 apart.
    bytes objects(2144);
    for (size_t i = 0; i < objects.size(); i++)
        objects[i] = byte((i * 7 + size_t(seed) * 13 + 1) & 0xFF);
    return objects;
}

// The record the format asks for, built by hand with zlib's CRC-32.
bytes recordof(const bytes &objects, long long time) {
    // The magic comes first, then the time, the objects and a checksum, 2160 bytes in all as
    // recordbytes says; the checksum covers every byte before it.
    bytes out = {'S', 'P', 'H', '1'};
    // The time goes in as eight little-endian bytes of its two's-complement form:
    // 0x0102030405060708 becomes 08 07 ... 01, and -2 becomes FE followed by seven FF bytes.
    for (int i = 0; i < 8; i++)
        out.push_back(byte((unsigned long long)time >> (8 * i)));
    out.insert(out.end(), objects.begin(), objects.end());
    // zlib's CRC-32 is started from 0 over the 2156 bytes so far and appended low byte first, like
    // the time.
    unsigned long crc = crc32(0, out.data(), unsigned(out.size()));
    for (int i = 0; i < 4; i++)
        out.push_back(byte(crc >> (8 * i)));
    return out;
}

// Each test gets a fresh directory. OBJECTS.DAT there is only a path the history calls derive
// their file from, and .OBJECTS.DAT.history is the file they read and write; why is sized to hold
// a full path plus a reason.
class HistoryTest : public ::testing::Test {
  protected:
    tempdir dir{"history"};
    std::string objects = dir / "OBJECTS.DAT";
    std::string history = dir / ".OBJECTS.DAT.history";
    char why[PATH_MAX + 256] = "";

    bool record(const bytes &state, long long time) {
        return recordhistory(objects.c_str(), state.data(), time, why, sizeof why);
    }

    // The states read back, or a failure with why.
    std::vector<historystate> read() {
        std::vector<historystate> states;
        bool found = false;
        // EXPECT rather than ASSERT, because ASSERT cannot return from a helper that gives back a
        // value; a failed read is reported and whatever states holds is returned.
        EXPECT_TRUE(readhistory(objects.c_str(), &states, &found, why, sizeof why)) << why;
        return states;
    }
};

bytes objectsof(const historystate &state) {
    // Copies the whole objects array by its own size, so comparing with stateof also checks that
    // the lengths agree.
    return bytes(state.objects, state.objects + sizeof state.objects);
}

TEST(HistoryPath, IsTheHiddenNameBesideTheFileTheLinksLeadTo) {
    tempdir dir("historypath");
    ASSERT_EQ(mkdir((dir / "art").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "game").c_str(), 0700), 0);
    writebytes(dir / "art/hero.dat", stateof(0));
    // Three links into art: one by absolute path, one relative to game, and one whose target
    // art/new.dat is never created.
    ASSERT_EQ(symlink((dir / "art/hero.dat").c_str(), (dir / "game/absolute").c_str()), 0);
    ASSERT_EQ(symlink("../art/hero.dat", (dir / "game/relative").c_str()), 0);
    ASSERT_EQ(symlink("../art/new.dat", (dir / "game/dangling").c_str()), 0);
    struct pathcase {
        const char *name, *path, *expected;
    } cases[] = {
        {"a file gets a dot and the marker", "art/hero.dat", "art/.hero.dat.history"},
        {"a hidden name keeps its one dot", "art/.hidden", "art/.hidden.history"},
        {"a link leads beside its file", "game/absolute", "art/.hero.dat.history"},
        {"a relative link is read from its own directory", "game/relative",
         "art/.hero.dat.history"},
        {"a link to no file leads where the file would be", "game/dangling",
         "art/.new.dat.history"},
    };
    for (const pathcase &c : cases) {
        SCOPED_TRACE(c.name);
        char out[PATH_MAX], why[PATH_MAX + 256];
        ASSERT_TRUE(historypathof((dir / c.path).c_str(), out, why, sizeof why)) << why;
        // The relative link can yield a path through game/.., so both sides are compared after
        // lexical normalisation rather than as raw strings.
        EXPECT_EQ(std::filesystem::path(out).lexically_normal().string(), dir / c.expected);
    }
    // With dir / adding one slash, toolong is PATH_MAX - 3 characters; the history name adds a dot
    // and .history, nine more, so it cannot fit in out and the call must fail.
    std::string toolong = dir / std::string(PATH_MAX - dir.path().size() - 4, 'a');
    char out[PATH_MAX], why[PATH_MAX + 256];
    EXPECT_FALSE(historypathof(toolong.c_str(), out, why, sizeof why));
}

TEST_F(HistoryTest, RecordsAreWrittenByteForByteAndPrivate) {
    // With umask 0, whatever mode the creating call asks for comes through unmasked, so the 0600
    // checked below shows the code sets the mode itself.
    mode_t old = umask(0);
    // This time has a different value in every byte, so a byte-order slip shows; -2 checks a
    // negative time.
    ASSERT_TRUE(record(stateof(1), 0x0102030405060708)) << why;
    ASSERT_TRUE(record(stateof(2), -2)) << why;
    umask(old);
    bytes expected = recordof(stateof(1), 0x0102030405060708);
    bytes second = recordof(stateof(2), -2);
    expected.insert(expected.end(), second.begin(), second.end());
    // firstbytedifference gives an empty string when the two byte runs match, here two records
    // laid end to end with nothing between them.
    EXPECT_EQ(firstbytedifference(readbytes(history), expected), "");
    struct stat status;
    ASSERT_EQ(stat(history.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "even with umask 0";
    std::vector<historystate> states = read();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].time, 0x0102030405060708);
    EXPECT_EQ(states[1].time, -2);
    EXPECT_EQ(objectsof(states[1]), stateof(2));
}

TEST_F(HistoryTest, NoHistoryReadsAsNone) {
    // Starts with one element and found true, so the checks show that readhistory clears the
    // vector and sets found to false when no file exists.
    std::vector<historystate> states(1);
    bool found = true;
    EXPECT_TRUE(readhistory(objects.c_str(), &states, &found, why, sizeof why));
    EXPECT_FALSE(found);
    EXPECT_TRUE(states.empty());
}

// Each step records state seed at time; the history then holds these.
struct step {
    int seed;
    long long time;
};
struct duplicatecase {
    const char *name;
    std::vector<step> steps;
    std::vector<step> kept;
};

// Whether a state is added depends only on the newest record: repeating it adds nothing and keeps
// the first time, while going back to an older state adds a record.
TEST_F(HistoryTest, OnlyAStateUnlikeTheNewestIsAdded) {
    const duplicatecase cases[] = {
        {"the same state again adds nothing", {{1, 10}, {1, 20}, {1, 30}}, {{1, 10}}},
        {"a state like an older one but not the newest is added",
         {{1, 10}, {2, 20}, {1, 30}},
         {{1, 10}, {2, 20}, {1, 30}}},
        {"each new state is added", {{1, 10}, {2, 11}, {3, 12}}, {{1, 10}, {2, 11}, {3, 12}}},
    };
    for (const duplicatecase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case in the loop shares the fixture's file, so each one starts from no history.
        unlink(history.c_str());
        for (const step &s : c.steps)
            ASSERT_TRUE(record(stateof(s.seed), s.time)) << why;
        std::vector<historystate> states = read();
        ASSERT_EQ(states.size(), c.kept.size());
        for (size_t i = 0; i < states.size(); i++) {
            EXPECT_EQ(states[i].time, c.kept[i].time) << i;
            EXPECT_EQ(objectsof(states[i]), stateof(c.kept[i].seed)) << i;
        }
    }
}

TEST_F(HistoryTest, ALastByteChangedIsANewState) {
    bytes state = stateof(1);
    ASSERT_TRUE(record(state, 1)) << why;
    // Flips the last objects byte, the one right before the checksum, so the comparison must cover
    // the state to its end.
    state.back() ^= 1;
    ASSERT_TRUE(record(state, 2)) << why;
    EXPECT_EQ(read().size(), 2u);
}

// Ages (now - time) of states, oldest first, and the ages thinning keeps.
struct thinningcase {
    const char *name;
    std::vector<long long> ages;
    std::vector<long long> kept;
};

class Thinning : public ::testing::TestWithParam<thinningcase> {};

TEST_P(Thinning, KeepsWhatEachAgeIsOwed) {
    std::vector<historystate> states;
    // Each state's first object byte is the low byte of its age, so the check below shows that
    // every kept time still carries its own objects.
    for (long long age : GetParam().ages)
        states.push_back(historystate{now - age, {byte(age & 0xFF)}});
    thinstates(&states, now);
    std::vector<long long> kept;
    for (const historystate &state : states) {
        kept.push_back(now - state.time);
        EXPECT_EQ(state.objects[0], byte(kept.back() & 0xFF)) << "its own objects stay with it";
    }
    EXPECT_EQ(kept, GetParam().kept);
}

// Because now is a whole number of days, day and ten-minute marks fall at ages that are multiples
// of 86400 and 600. Ages 2 * hour + 10 * minute (7800), 2 * hour + 9 * minute and 2 * hour + 100
// share the ten minutes of ages above 7200 up to 7800, so only 2 * hour + 100 stays; 3 * day and 2
// * day + 1 share a day, so 3 * day goes.
const thinningcase thinningcases[] = {
    {"every state of the last hour stays",
     {hour - 1, 30 * minute, 1, 0},
     {hour - 1, 30 * minute, 1, 0}},
    {"past an hour the newest of each ten minutes stays",
     {2 * hour + 10 * minute, 2 * hour + 9 * minute, 2 * hour + 100, 2 * hour, 0},
     {2 * hour + 100, 2 * hour, 0}},
    {"states minutes apart across a ten-minute mark both stay",
     {hour + 11 * minute, hour + 9 * minute, 0},
     {hour + 11 * minute, hour + 9 * minute, 0}},
    {"past a day the newest of each day stays",
     {3 * day + 5, 3 * day, 2 * day + 1, 2 * day - 1, day + hour, day + 1, 0},
     {3 * day + 5, 2 * day + 1, day + 1, 0}},
    {"past ninety days nothing stays", {91 * day, 90 * day, 89 * day, 0}, {89 * day, 0}},
    {"the newest stays however old", {200 * day, 100 * day}, {100 * day}},
    {"a time ahead of the clock stays", {-hour, -2 * day}, {-hour, -2 * day}},
    {"an empty history stays empty", {}, {}},
};

// Parameter names may hold only letters, digits and underscores, so every other character becomes
// an underscore: "an empty history stays empty" gives an_empty_history_stays_empty.
INSTANTIATE_TEST_SUITE_P(History, Thinning, ::testing::ValuesIn(thinningcases),
                         [](const ::testing::TestParamInfo<thinningcase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; c++)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(HistoryThinning, KeepsTheNewestWhenTooManyAreYoung) {
    std::vector<historystate> states;
    // maxhistoryrecords states one second apart, the newest at now - 1, all inside the last hour
    // where age alone would keep every one; the count cap then keeps only the newest
    // maxthinnedrecords.
    for (long long i = 0; i < maxhistoryrecords; i++)
        states.push_back(historystate{now - maxhistoryrecords + i, {}});
    thinstates(&states, now);
    ASSERT_EQ((long long)states.size(), maxthinnedrecords);
    EXPECT_EQ(states.front().time, now - maxthinnedrecords);
    EXPECT_EQ(states.back().time, now - 1);
}

TEST_F(HistoryTest, ThinningRewritesTheFileWhole) {
    // The ages are 100 days, 2 hours, 2 hours less a second, and 0. The first is past ninety days
    // and is not the newest; 7200 ends a ten-minute period, so the second and third share the ages
    // above 6600 up to 7200 and only the third stays.
    ASSERT_TRUE(record(stateof(1), now - 100 * day)) << why;
    ASSERT_TRUE(record(stateof(2), now - 2 * hour)) << why;
    ASSERT_TRUE(record(stateof(3), now - 2 * hour + 1)) << why;
    ASSERT_TRUE(record(stateof(4), now)) << why;
    // Any other mode works here; the check below shows the rewrite gives the file 0600 again.
    chmod(history.c_str(), 0640);
    ASSERT_TRUE(thinhistory(objects.c_str(), now, why, sizeof why)) << why;
    bytes expected = recordof(stateof(3), now - 2 * hour + 1);
    bytes newest = recordof(stateof(4), now);
    expected.insert(expected.end(), newest.begin(), newest.end());
    EXPECT_EQ(firstbytedifference(readbytes(history), expected), "");
    struct stat status;
    ASSERT_EQ(stat(history.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // OBJECTS.DAT is never created, so the history must be the only entry left in the directory.
    EXPECT_EQ(directoryentries(dir.path()), std::vector<std::string>{".OBJECTS.DAT.history"})
        << "no temporary file is left";
}

TEST_F(HistoryTest, NeverGrowsPastTwoMegabytes) {
    long long largest = 0;
    // Each record is 2160 bytes, so without a cut the file would pass 2 MiB (2097152 bytes) at the
    // 971st append, and 1100 appends would reach about 2.4 MB.
    constexpr int appends = 1100;
    for (int i = 0; i < appends; i++) {
        // Consecutive seeds never give equal states, so each append differs from the newest and is
        // added, one second after the last.
        ASSERT_TRUE(record(stateof(i), now + i)) << why;
        struct stat status;
        ASSERT_EQ(stat(history.c_str(), &status), 0);
        largest = std::max<long long>(largest, status.st_size);
    }
    EXPECT_LE(largest, 2 * 1024 * 1024);
    std::vector<historystate> states = read();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().time, now + appends - 1);
    EXPECT_EQ(objectsof(states.back()), stateof(appends - 1));
    // Consecutive times show that only the oldest records were dropped, with no gap among those
    // kept.
    for (size_t i = 1; i < states.size(); i++)
        EXPECT_EQ(states[i].time, states[i - 1].time + 1) << "the newest run of states stays whole";
}

// A history of three small records cut at every byte reads as the records
// before the cut; nothing before it is lost.
TEST_F(HistoryTest, ACutAtAnyByteLosesOnlyTheRecordCut) {
    bytes whole;
    for (int seed = 0; seed < 3; seed++) {
        bytes one = recordof(stateof(seed), 100 + seed);
        whole.insert(whole.end(), one.begin(), one.end());
    }
    for (size_t cut = 0; cut <= whole.size(); cut++) {
        writebytes(history, bytes(whole.begin(), whole.begin() + long(cut)));
        // Gives each rewritten file the 0600 mode that recordhistory itself uses, so only the cut
        // differs between iterations.
        chmod(history.c_str(), 0600);
        std::vector<historystate> states = read();
        // Only whole records count: a cut at 4319 bytes reads one state, a cut at 4320 reads two.
        ASSERT_EQ(states.size(), cut / recordbytes) << "cut at " << cut;
        for (size_t i = 0; i < states.size(); i++)
            ASSERT_EQ(states[i].time, 100 + (long long)i) << "cut at " << cut;
    }
}

// After a cut, the next append lands in step: the torn part goes, the new
// record reads back, and so do the whole ones before.
TEST_F(HistoryTest, AnAppendAfterACutStartsAfterTheWholeRecords) {
    // These cuts fall in the first record's magic, time, objects and checksum, exactly at its end,
    // and seven bytes into the second record.
    const size_t cuts[] = {
        1, 3, 5, 12, 1000, recordbytes - 4, recordbytes - 1, recordbytes, recordbytes + 7};
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        bytes whole = recordof(stateof(0), 100);
        bytes second = recordof(stateof(1), 101);
        whole.insert(whole.end(), second.begin(), second.end());
        writebytes(history, bytes(whole.begin(), whole.begin() + long(cut)));
        ASSERT_TRUE(record(stateof(2), 102)) << why;
        // The torn tail is dropped before the new record: a cut at 2167 keeps the first 2160
        // bytes, and a cut at 12 keeps none.
        bytes expected(whole.begin(), whole.begin() + long(cut / recordbytes * recordbytes));
        bytes added = recordof(stateof(2), 102);
        expected.insert(expected.end(), added.begin(), added.end());
        EXPECT_EQ(firstbytedifference(readbytes(history), expected), "");
    }
}

TEST_F(HistoryTest, ADamagedRecordIsPassedOverAndItsNeighboursRead) {
    // The offsets land in the middle record's magic, its time (bytes 4 to 11), an object byte and
    // the last checksum byte; flipping one bit in any of them must leave the first and third
    // records readable.
    struct damagecase {
        const char *name;
        size_t offset; // into the middle record
    } cases[] = {
        {"its magic", 0},
        {"its time", 6},
        {"an object byte", 12 + 1000},
        {"its checksum", recordbytes - 1},
    };
    for (const damagecase &c : cases) {
        SCOPED_TRACE(c.name);
        bytes whole;
        for (int seed = 0; seed < 3; seed++) {
            bytes one = recordof(stateof(seed), 100 + seed);
            whole.insert(whole.end(), one.begin(), one.end());
        }
        whole[recordbytes + c.offset] ^= 0x10;
        writebytes(history, whole);
        std::vector<historystate> states = read();
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[0].time, 100);
        EXPECT_EQ(states[1].time, 102);
        EXPECT_EQ(objectsof(states[1]), stateof(2));
    }
}

uid_t nobody() {
    const passwd *entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

// What was planted at the history's name, and a file elsewhere it may lead to.
struct plantcase {
    const char *name;
    // plant creates something at the history's name, using elsewhere as a target when the case
    // needs one; why is the reason text the calls must report.
    void (*plant)(const std::string &history, const std::string &elsewhere);
    const char *why;
};

const plantcase plantcases[] = {
    {"another user's history is neither read nor written",
     [](const std::string &history, const std::string &) {
         // A well-formed record that anyone may read and write, so only its owner sets it apart
         // from a history this user wrote.
         writebytes(history, recordof(stateof(7), 7));
         chmod(history.c_str(), 0666);
         ASSERT_EQ(chown(history.c_str(), nobody(), gid_t(-1)), 0);
     },
     "another user's file; not trusted"},
    {"a symbolic link is not followed",
     [](const std::string &history, const std::string &elsewhere) {
         ASSERT_EQ(symlink(elsewhere.c_str(), history.c_str()), 0);
     },
     "a symbolic link; not a history"},
    {"a second name of a file elsewhere is refused",
     [](const std::string &history, const std::string &elsewhere) {
         // A hard link, so history and elsewhere become one file with two names.
         ASSERT_EQ(link(elsewhere.c_str(), history.c_str()), 0);
     },
     "a file with other names; not trusted"},
    {"a FIFO is not waited on",
     [](const std::string &history, const std::string &) {
         // Opening a FIFO for reading blocks until a writer appears, so a plain open here would
         // hang the test.
         ASSERT_EQ(mkfifo(history.c_str(), 0600), 0);
     },
     "not a regular file; not a history"},
    {"a directory is refused",
     [](const std::string &history, const std::string &) {
         ASSERT_EQ(mkdir(history.c_str(), 0700), 0);
     },
     "not a regular file; not a history"},
};

class PlantedHistory : public HistoryTest, public ::testing::WithParamInterface<plantcase> {};

TEST_P(PlantedHistory, IsNeitherTrustedNorWrittenThrough) {
    std::string elsewhere = dir / "elsewhere";
    // elsewhere holds a valid record, so any read or write through the planted name would show in
    // the checks below.
    bytes planted = recordof(stateof(7), 7);
    writebytes(elsewhere, planted);
    chmod(elsewhere.c_str(), 0600);
    GetParam().plant(history, elsewhere);
    std::vector<historystate> states;
    bool found = false;
    EXPECT_FALSE(readhistory(objects.c_str(), &states, &found, why, sizeof why));
    EXPECT_TRUE(states.empty());
    // readhistory's why must contain the reason; recordhistory's must be exactly the history path,
    // a colon and a space, then the reason.
    EXPECT_NE(std::string(why).find(GetParam().why), std::string::npos) << why;
    EXPECT_FALSE(record(stateof(1), 1));
    EXPECT_EQ(std::string(why), history + ": " + GetParam().why);
    EXPECT_FALSE(thinhistory(objects.c_str(), now, why, sizeof why));
    // elsewhere is unchanged, so no link carried a write through to it.
    EXPECT_EQ(firstbytedifference(readbytes(elsewhere), planted), "");
    struct stat status;
    // Only where history is still a regular file, as with the other user's file and the hard link,
    // are its bytes compared; they must be unchanged as well.
    if (stat(history.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        EXPECT_EQ(firstbytedifference(readbytes(history), planted), "");
    }
}

INSTANTIATE_TEST_SUITE_P(History, PlantedHistory, ::testing::ValuesIn(plantcases),
                         [](const ::testing::TestParamInfo<plantcase> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; c++)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
