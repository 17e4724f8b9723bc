// Full disks: a rescue file moves on to the next place when one is full, and
// a recovery copy that cannot be written keeps its edits pending, retried
// each idle second and told once per streak of failures, with a restart
// saying when the copy it finds is older than the last edits.
#include "safetyrun.h"

#include <sys/wait.h>

#include "pacedkeys.h"

namespace {

// Whether this process may give a child its own mounts, for a full /tmp.
bool canmountprivately() {
    childrun run = runinchild([] {
        return unshare(CLONE_NEWNS) == 0 &&
                       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                   ? 0
                   : 1;
    });
    return run.status == 0;
}

void fulltmpanddirectory() {
    setenv("TMPDIR", where.full.c_str(), 1);
    mkdir(objects, 0755);
}

void fillslashtmp() {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mountfull("/tmp"))
        fprintf(stderr, "cannot fill /tmp: %s\n", strerror(errno));
    setenv("TMPDIR", "/tmp", 1);
    setenv("HOME", "/proc/self/cwd/home", 1);
    mkdir(objects, 0755);
}

struct rescuecase {
    const char *name;
    bool (*prepare)();
    void (*during)();
    const std::string places::*rescuedir; // nullptr: /tmp
};

const rescuecase rescuecases[] = {
    {"a full TMPDIR sends the rescue to /tmp", [] { return mountfull(where.full); },
     fulltmpanddirectory, nullptr},
    {"with TMPDIR and /tmp full the rescue goes to the home directory",
     [] {
         fs::create_directory("home");
         return canmountprivately() && mountfull(where.full);
     },
     fillslashtmp, &places::workhome},
};

TEST(FullDiskSafetyTest, ARescueMovesOnPastFullPlaces) {
    for (const rescuecase &c : rescuecases) {
        SCOPED_TRACE(c.name);
        safetyplaces places;
        if (!c.prepare()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs mounts this system does not allow\n";
            continue;
        }
        childrun run = places.edit(paintright, c.during);
        EXPECT_EQ(run.status, 1);
        std::string rescue = rescuenamed(run.stderrtext);
        EXPECT_EQ(run.stderrtext, cannotsave("Is a directory", rescue));
        checkrescue(rescue, c.rescuedir != nullptr ? where.*c.rescuedir : "/tmp", blankedited());
        bytes copy = blankedited();
        EXPECT_EQ(firstbytedifference(firstblocks(readbytes(recovery)), copy), "");
        EXPECT_EQ(directoryentries(where.full), std::vector<std::string>{"filler"});
        fs::remove(recovery);
        fs::remove(objects);
        places.checkleftclean();
    }
}

std::string diskdir() {
    return where.victims + "/disk";
}

void filldisk() {
    if (!fillup(diskdir()))
        fprintf(stderr, "cannot fill the disk\n");
}

void freedisk() {
    unlink((diskdir() + "/filler").c_str());
}

// The waits of the run: paint colour 1, an idle second (a copy), the disk
// filled; colour 5, two idle seconds (both fail), the disk freed, an idle
// second (a copy); the disk filled, colour 3, an idle second (fails); killed.
const std::vector<int> fulldiskkeys = {0,   0x4D,         ' ',          scriptedidle, '5',
                                       ' ', scriptedidle, scriptedidle, scriptedidle, '3',
                                       ' ', scriptedidle};
constexpr size_t firstfailure = 4, freed = 8, filledagain = 9;

TEST(FullDiskSafetyTest, ARecoveryCopyOnAFullDiskIsRetriedAndToldOncePerStreak) {
    safetyplaces places;
    ASSERT_EQ(mkdir(diskdir().c_str(), 0755), 0);
    if (mount("tmpfs", diskdir().c_str(), "tmpfs", 0, "size=64k") != 0) {
        std::cout << "[ SKIPPED  ] needs a tmpfs mount\n";
        return;
    }
    std::string file = diskdir() + "/" + objects, copy = diskdir() + "/" + recovery;
    writebytes(file, fixturefile());
    childrun run = runinchild([&] {
        scriptkeys(fulldiskkeys);
        scriptatend([] { raise(SIGKILL); });
        pacekeys(0);
        atwait(firstfailure, filldisk);
        atwait(freed, freedisk);
        atwait(filledagain, filldisk);
        return spritedit(file.c_str(), false);
    });
    EXPECT_EQ(run.signal, SIGKILL);
    std::string failed =
        "spritedit: cannot keep the recovery copy " + copy + ": No space left on device\n";
    EXPECT_EQ(run.stderrtext, failed + failed) << "once per streak of failures";
    // The copy of the retry holds colour 5, and is marked older than colour 3.
    EXPECT_EQ(firstbytedifference(firstblocks(readbytes(copy)), withcolour(5)), "");
    EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0400));

    freedisk();
    childrun restart = runinchild([&] {
        scriptkeys({});
        return spritedit(file.c_str(), false);
    });
    EXPECT_EQ(restart.status, 0);
    EXPECT_EQ(restart.stderrtext, "spritedit: recovered unsaved edits from " + copy +
                                      " (older than the last edits made: a later copy could "
                                      "not be written); Escape saves them to " +
                                      file + "\n");
    EXPECT_EQ(firstbytedifference(readbytes(file), withcolour(5)), "");
    EXPECT_EQ(directoryentries(diskdir()),
              (std::vector<std::string>{".OBJECTS.DAT.history", objects}));
    umount2(diskdir().c_str(), MNT_DETACH);
    places.checkleftclean();
}

} // namespace
