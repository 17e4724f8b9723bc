// When unsaved edits reach the recovery copy: within a second of the first
// edit the copy does not hold, however brisk the keys (cursor moves and
// later edits never postpone it), and no timer runs while nothing is unsaved.
#include "safetyrun.h"

#include <sys/stat.h>

#include "pacedkeys.h"

namespace {

constexpr int forever = -1;
constexpr int second = 1000;

struct timercase {
    const char *name;
    std::vector<int> keys;
    std::vector<bool> timed; // whether each wait for a key has a timeout
    bool copywhenkeysend;    // the recovery copy exists once the keys are used up
};

const timercase timercases[] = {
    {"no edits: every wait blocks",
     {0, 0x4D, '5', 0, 0x4B},
     {false, false, false, false, false, false},
     false},
    {"an edit, then a second's idle: the copy is written and waits block again",
     {' ', scriptedidle},
     {false, true, false},
     true},
    // The scripted window gives one code per wait: the 0x4D after a 0 comes
    // from getch's own wait, which always blocks.
    {"keys after an edit keep the same deadline",
     {' ', '5', 0, 0x4D, scriptedidle},
     {false, true, true, false, true, false},
     true},
    {"after the copy, moves alone start no timer",
     {' ', scriptedidle, 0, 0x4D},
     {false, true, false, false, false},
     true},
    {"Escape within the second: no copy, the save has the edit", {' '}, {false, true}, false},
};

bool copyseen;

TEST(CadenceSafetyTest, TimerRunsOnlyWhileEditsAreNotInTheRecoveryCopy) {
    for (const timercase &c : timercases) {
        SCOPED_TRACE(c.name);
        safetyplaces places;
        scriptkeys(c.keys);
        scriptatend([] { copyseen = fs::exists(recovery); });
        pacekeys(0);
        EXPECT_EQ(spritedit(), 0);
        std::vector<bool> timed;
        int previous = second;
        for (int timeout : waittimeouts()) {
            timed.push_back(timeout != forever);
            if (timeout == forever)
                continue;
            // One deadline: each timed wait is no longer than the one before.
            EXPECT_LE(timeout, previous);
            EXPECT_GE(timeout, 0);
            previous = timeout;
        }
        EXPECT_EQ(timed, c.timed);
        EXPECT_EQ(copyseen, c.copywhenkeysend);
        EXPECT_EQ(directoryentries("."),
                  (std::vector<std::string>{".OBJECTS.DAT.history", objects}));
    }
}

// The times of edits and of the copies seen, taken at each wait on the
// editor's clock.
struct cadence {
    std::vector<long long> edits;  // when each paint was handed to the editor
    std::vector<long long> copies; // when each new copy was first seen
    struct stat lastcopy = {};
    size_t keysused = 0;
};

cadence seen;

// Whether the recovery copy is there and another file than when last seen.
bool newcopy() {
    struct stat status;
    if (stat(recovery, &status) != 0)
        return false;
    bool changed = status.st_ino != seen.lastcopy.st_ino ||
                   status.st_mtim.tv_nsec != seen.lastcopy.st_mtim.tv_nsec ||
                   status.st_mtim.tv_sec != seen.lastcopy.st_mtim.tv_sec;
    seen.lastcopy = status;
    return changed;
}

struct pacecase {
    const char *name;
    std::vector<int> keys;
    int intervalms, handlingms;
    long long lastms;  // the keys go on at least this long
    long long worstms; // from a first unsaved paint to its copy, at most
    size_t copies;     // at least
};

constexpr int paint = ' ';

const pacecase pacecases[] = {
    {"keys every 400 ms for 5 s, paints and moves, never a pause of a second",
     {paint, 0, 0x4D, '5', paint, 0, 0x50, paint, '3', paint, 0, 0x4D, paint, 0, 0x4B},
     400,
     0,
     5000,
     second,
     4},
    // Each key takes longer to handle than the next takes to come, as under
    // auto-repeat on a slow machine: a key is always waiting. The copy may
    // wait for the key in hand.
    {"a flood of keys, always one waiting: the copy is not held back", std::vector<int>(60, paint),
     50, 60, 3000, second + 60, 3},
};

// On a virtual clock, so that a busy machine cannot stretch it.
TEST(CadenceSafetyTest, BriskKeysReachTheCopyWithinASecondOfTheFirstUnsavedEdit) {
    static const pacecase *current;
    for (const pacecase &c : pacecases) {
        SCOPED_TRACE(c.name);
        current = &c;
        safetyplaces places;
        seen = cadence{};
        scriptkeys(c.keys);
        pacekeys(c.intervalms, true, c.handlingms);
        // Each wait records the copy written since the one before and, when
        // the key handed out before it was a paint, that edit.
        for (size_t wait = 0; wait < 4 * c.keys.size(); wait++)
            atwait(wait, [] {
                if (newcopy())
                    seen.copies.push_back(monotonicms());
                size_t used = current->keys.size() - keysleft();
                if (used != seen.keysused && used > 0 && current->keys[used - 1] == paint)
                    seen.edits.push_back(monotonicms());
                seen.keysused = used;
            });
        long long started = monotonicms();
        EXPECT_EQ(spritedit(), 0);
        long long ended = monotonicms();
        pacekeys(0);
        EXPECT_GE(ended - started, c.lastms);
        ASSERT_FALSE(seen.edits.empty());
        ASSERT_GE(seen.copies.size(), c.copies) << "a copy each second of edits";
        // Each paint's wait for a copy; the first of each unsaved run waits longest.
        long long worst = 0;
        for (long long edit : seen.edits)
            for (long long copy : seen.copies)
                if (copy >= edit) {
                    worst = std::max(worst, copy - edit);
                    break;
                }
        EXPECT_LE(worst, c.worstms) << "from the first unsaved paint to its copy";
        EXPECT_GE(worst, second) << "a copy earlier than a second";
    }
}

} // namespace
