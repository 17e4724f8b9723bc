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
        EXPECT_EQ(directoryentries("."), std::vector<std::string>{objects});
    }
}

// The times of edits and of the copies seen, taken at each wait.
struct cadence {
    std::vector<long long> edits;  // when each edit was handed to the editor
    std::vector<long long> copies; // each new copy's modification time
    long long lastcopy = 0;
    size_t keysused = 0;
};

cadence seen;

long long copytime() {
    struct stat status;
    if (stat(recovery, &status) != 0)
        return 0;
    return status.st_mtim.tv_sec * 1000LL + status.st_mtim.tv_nsec / 1000000;
}

// Keys every 400 ms for 5 s: paints and colour changes with cursor moves
// between them, never a pause of a second.
const std::vector<int> briskkeys = {' ', 0,   0x4D, '5',  ' ', 0, 0x50, ' ',
                                    '3', ' ', 0,    0x4D, ' ', 0, 0x4B};
constexpr int keyinterval = 400;
constexpr long long slackms = 100; // for a busy machine

TEST(CadenceSafetyTest, BriskKeysReachTheCopyWithinASecondOfTheFirstUnsavedEdit) {
    safetyplaces places;
    seen = cadence{};
    scriptkeys(briskkeys);
    pacekeys(keyinterval);
    // Each wait records the copy written since the last one and, when the
    // key handed out before it was a paint, that edit: it was just made.
    for (size_t wait = 0; wait < 4 * briskkeys.size(); wait++)
        atwait(wait, [] {
            long long made = copytime();
            if (made != 0 && made != seen.lastcopy)
                seen.copies.push_back(seen.lastcopy = made);
            size_t used = briskkeys.size() - keysleft();
            if (used != seen.keysused && used > 0 && briskkeys[used - 1] == ' ')
                seen.edits.push_back(monotonicms());
            seen.keysused = used;
        });
    long long started = monotonicms();
    EXPECT_EQ(spritedit(), 0);
    EXPECT_GE(monotonicms() - started, 5000);
    ASSERT_FALSE(seen.edits.empty());
    ASSERT_FALSE(seen.copies.empty()) << "no copy in 5 s of brisk keys";
    // Copy times are on the file system's clock; edits on the monotonic one.
    long long offset = 0;
    {
        timespec real, mono;
        clock_gettime(CLOCK_REALTIME, &real);
        clock_gettime(CLOCK_MONOTONIC, &mono);
        offset = (real.tv_sec - mono.tv_sec) * 1000LL + (real.tv_nsec - mono.tv_nsec) / 1000000;
    }
    long long worst = 0;
    for (long long edit : seen.edits) {
        for (long long copy : seen.copies) {
            if (copy - offset >= edit) {
                worst = std::max(worst, copy - offset - edit);
                break;
            }
        }
    }
    std::cout << "worst time from an unsaved edit to its copy: " << worst << " ms\n";
    EXPECT_LE(worst, second + slackms);
    EXPECT_GE(seen.copies.size(), 3u) << "a copy each second of edits";
}

} // namespace
