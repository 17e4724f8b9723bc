// The editor's files against an adversary: each fault below is brought on
// the real editor code, run in forked children over the scripted window, and
// each case checks the exact bytes of OBJECTS.DAT, of the rescue file and of
// the recovery copy afterwards. Faults that need a real display are in
// display_loss.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "objectfixtures.h"
#include "objfile/filelock.h"
#include "tempdir.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *recovery = ".OBJECTS.DAT.recovery";
constexpr const char *lockname = ".OBJECTS.DAT.lock";
constexpr const char *rescuemarker = "; your objects are in ";
// The title's end while recovered edits are shown; its start names the directory.
constexpr const char *recoveredtitleend =
    "/OBJECTS.DAT (recovered) \u2014 object 0, colour 1 (blue)";
constexpr int exitcannotdrop = 99;

// The places of one case, for the hooks that run in the editor's process.
struct places {
    std::string work, tmpdir, home, victim, full;
    std::string workhome; // a home the editor reaches through its working directory
    std::string program;  // this program's name, as /proc shows it to others
    pid_t editor = -1;    // the editor's process, once it has run
};

places where;

uid_t nobodyuid() {
    const passwd *entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t nobodygid() {
    const passwd *entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_gid : 65534;
}

// Another user, for real: the kernel checks the ids, not the test.
void becomenobody() {
    if (setgroups(0, nullptr) != 0 || setgid(nobodygid()) != 0 || setuid(nobodyuid()) != 0) {
        fprintf(stderr, "cannot become nobody: %s\n", strerror(errno));
        _exit(exitcannotdrop);
    }
}

// Runs action in a process of the user nobody, and waits for it.
void asnobody(void (*action)()) {
    childrun run = runinchild([&] {
        becomenobody();
        action();
        return 0;
    });
    EXPECT_EQ(run.status, 0) << run.stderrtext;
}

bytes victimfile() {
    return bytes(filebytes, 0xA5);
}

std::string programname() {
    std::string name = readtext("/proc/self/comm");
    return name.substr(0, name.find('\n'));
}

// Fills the file system at dir until it has no room left.
bool fillup(const std::string &dir) {
    int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    char block[1024] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    bool full = errno == ENOSPC;
    close(fd);
    return full;
}

// A small tmpfs at dir with no room left; false where mounting is not allowed.
bool mountfull(const std::string &dir) {
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=1777") != 0)
        return false;
    if (fillup(dir))
        return true;
    umount2(dir.c_str(), MNT_DETACH);
    return false;
}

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

// Runs the editor over paintright, plus an idle second, and kills it there
// with SIGKILL: what a crash, the OOM killer or a power cut leaves.
void killafteredits() {
    childrun run = runeditor({0, 0x4D, ' ', scriptedidle}, [] { raise(SIGKILL); });
    EXPECT_EQ(run.signal, SIGKILL) << run.stderrtext;
    EXPECT_TRUE(fs::is_regular_file(recovery)) << "no recovery copy was kept";
}

// The objects as seen at the editor's first key wait, pixel (x, y) of object 0.
byte firstscreenpixel(int x, int y) {
    return screensatwait().front()[(1 + y) * screenwidth + 150 + x];
}

using message = std::string (*)(const places &, const std::string &rescue);

// Who takes part: another real user needs root to become.
enum users { oneuser, nobodyplants, nobodyedits };

struct faultcase {
    const char *name;
    bool (*prepare)(); // in the work directory, as root; false: cannot run here
    std::vector<int> keys;
    void (*during)(); // in the editor's process, once its keys are used up
    users who;
    int status;
    message expected;                     // the editor's standard error
    const std::string places::*rescuedir; // where the rescue file must be, or nullptr
    bytes (*rescued)();
    bytes (*objectsafter)();  // read through OBJECTS.DAT; nullptr: nothing readable there
    bytes (*recoveryafter)(); // its objects; nullptr: no recovery copy
    void (*check)();          // anything else the case must leave as it was
    void (*inchild)();        // checks in the editor's process, after it ended
};

std::string none(const places &, const std::string &) {
    return "";
}

bytes fixtureedited() {
    return withedit(fixturefile());
}

bytes blankedited() {
    return withedit(blankfile());
}

bool fixture() {
    writebytes(objects, fixturefile());
    return true;
}

bool nothing() {
    return true;
}

// A sticky, world-writable directory like /tmp, and a file of root's elsewhere.
bool stickywithvictim() {
    writebytes(where.victim, victimfile());
    return chmod(".", 01777) == 0;
}

// OBJECTS.DAT read-only, in a directory of nobody's own, so that only the
// file's permission stands between nobody and a rename over it.
bool readonlyfornobody() {
    writebytes(objects, fixturefile());
    return chown(".", nobodyuid(), nobodygid()) == 0 &&
           chown(objects, nobodyuid(), nobodygid()) == 0 && chmod(objects, 0444) == 0;
}

void plantvictimlink() {
    if (symlink(where.victim.c_str(), objects) != 0)
        fprintf(stderr, "symlink: %s\n", strerror(errno));
}

// Each file of the chain and what it holds, after the save as before it.
void checkchain() {
    EXPECT_EQ(fs::read_symlink(objects), "chain/one");
    EXPECT_EQ(fs::read_symlink("chain/one"), "two");
    EXPECT_EQ(fs::read_symlink("chain/two"), "../sub/real.dat");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("sub/real.dat")));
    EXPECT_EQ(directoryentries("sub"), (std::vector<std::string>{".real.dat.history", "real.dat"}));
}

void checkvictimlink() {
    EXPECT_EQ(fs::read_symlink(objects), where.victim);
    EXPECT_EQ(firstbytedifference(readbytes(where.victim), victimfile()), "");
}

void checkloop() {
    EXPECT_EQ(fs::read_symlink(objects), "a");
    EXPECT_EQ(fs::read_symlink("a"), "b");
    EXPECT_EQ(fs::read_symlink("b"), "a");
}

// A second editor started in the same directory, and an import into the
// same file, while this editor runs: each says why it may not.
void startothers() {
    childrun second = runinchild([] {
        scriptkeys({' '});
        return spritedit();
    });
    fputs(second.stderrtext.c_str(), stderr);
    if (second.status != 1)
        fprintf(stderr, "the second editor ended with status %d\n", second.status);
    childrun import = runinchild([] {
        filelock lock;
        char why[512];
        if (!lockfile(objects, &lock, why, sizeof why)) {
            fprintf(stderr, "import: %s\n", why);
            return 0;
        }
        fprintf(stderr, "import: took the lock\n");
        unlockfile(&lock);
        return 0;
    });
    fputs(import.stderrtext.c_str(), stderr);
}

// The file-size limit makes the kernel kill the save while it writes, after
// its temporary file is created and before the rename.
void killsavingwrites() {
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit none = {0, 0}, limit;
    setrlimit(RLIMIT_CORE, &none);
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
}

const std::vector<std::string> notleftovers = {".OBJECTS.DAT.tmp-abc", ".OBJECTS.DAT.tmp-abcdefg",
                                               ".sheet.png.tmp-abcdef", "OBJECTS.DAT.tmp-abcdef"};

bool killedsave() {
    writebytes(objects, fixturefile());
    for (const std::string &name : notleftovers)
        writebytes(name, bytes{1, 2, 3});
    childrun run = runeditor(paintright, killsavingwrites);
    EXPECT_EQ(run.signal, SIGXFSZ) << run.stderrtext;
    std::vector<std::string> leftovers;
    for (const std::string &name : directoryentries("."))
        if (name.rfind(".OBJECTS.DAT.tmp-", 0) == 0 && name.size() == 23)
            leftovers.push_back(name);
    EXPECT_EQ(leftovers.size(), 1u) << "the killed save left no temporary file";
    EXPECT_EQ(firstbytedifference(readbytes(objects), fixturefile()), "");
    return true;
}

void checkonlyleftoversgone() {
    std::vector<std::string> expected = notleftovers;
    expected.push_back(objects);
    expected.push_back(".OBJECTS.DAT.history");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directoryentries("."), expected);
}

bool crashedwithedits() {
    writebytes(objects, fixturefile());
    killafteredits();
    EXPECT_EQ(firstbytedifference(readbytes(objects), fixturefile()), "");
    return true;
}

bool changedaftercrash() {
    crashedwithedits();
    // Another program writes the file in place: same inode, new contents.
    std::ofstream(objects, std::ios::binary | std::ios::in)
        .write(reinterpret_cast<const char *>(blankfile().data()), std::streamsize(filebytes));
    return true;
}

void showsrecoverededits() {
    const std::string &title = windowtitle();
    std::string end = recoveredtitleend;
    if (title.size() < end.size() || title.compare(title.size() - end.size(), end.size(), end) != 0)
        fprintf(stderr, "title is \"%s\"\n", windowtitle().c_str());
    if (screensatwait().empty() || firstscreenpixel(1, 0) != 1)
        fprintf(stderr, "the recovered edit is not on screen\n");
}

bool fulltmpdir() {
    return mountfull(where.full);
}

// TMPDIR full, and in the editor's own mounts /tmp full too; HOME is reached
// through the working directory, since the new /tmp hides the old one.
bool fulltmpdirandtmp() {
    fs::create_directory("home");
    return canmountprivately() && mountfull(where.full);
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

void checkfullfilesystem() {
    EXPECT_EQ(directoryentries(where.full), std::vector<std::string>{"filler"});
}

std::string cannotsave(const char *why, const std::string &rescue) {
    return std::string("spritedit: cannot save OBJECTS.DAT: ") + why + rescuemarker + rescue + "\n";
}

const std::string places::*const intmpdir = &places::tmpdir;
const std::string places::*const inslashtmp = nullptr;

const faultcase faultcases[] = {
    {"a second editor and an import are refused; the first editor's edit is saved", fixture,
     paintright, startothers, oneuser, 0,
     [](const places &p, const std::string &) {
         std::string holder =
             "in use by " + p.program + " (process " + std::to_string(p.editor) + ")";
         return "spritedit: OBJECTS.DAT: " + holder + "\nimport: " + holder + "\n";
     },
     nullptr, nullptr, fixtureedited, nullptr, nullptr, nullptr},

    {"another user's link planted in a sticky directory while the editor runs is not followed",
     stickywithvictim, paintright, [] { asnobody(plantvictimlink); }, nobodyplants, 1,
     [](const places &, const std::string &rescue) {
         return cannotsave("OBJECTS.DAT is another user's symbolic link in a sticky, "
                           "world-writable directory; not followed",
                           rescue);
     },
     intmpdir, blankedited, victimfile, blankedited, checkvictimlink, nullptr},

    {"another user's link in a sticky directory is not followed at start either",
     [] {
         stickywithvictim();
         asnobody(plantvictimlink);
         return true;
     },
     paintright, nullptr, nobodyplants, 1,
     [](const places &, const std::string &) -> std::string {
         return "spritedit: OBJECTS.DAT: OBJECTS.DAT is another user's symbolic link in a "
                "sticky, world-writable directory; not followed\n";
     },
     nullptr, nullptr, victimfile, nullptr, checkvictimlink, nullptr},

    {"a link put in the file's place after loading is not followed, even one's own", fixture,
     paintright,
     [] {
         unlink(objects);
         writebytes(where.victim, victimfile());
         plantvictimlink();
     },
     oneuser, 1,
     [](const places &, const std::string &rescue) {
         return cannotsave("a symbolic link was put in its place after it was loaded", rescue);
     },
     intmpdir, fixtureedited, victimfile, fixtureedited, checkvictimlink, nullptr},

    {"a chain of links keeps every link and replaces only the file at its end",
     [] {
         fs::create_directories("chain");
         fs::create_directories("sub");
         writebytes("sub/real.dat", fixturefile());
         return symlink("chain/one", objects) == 0 && symlink("two", "chain/one") == 0 &&
                symlink("../sub/real.dat", "chain/two") == 0;
     },
     paintright, nullptr, oneuser, 0, none, nullptr, nullptr, fixtureedited, nullptr, checkchain,
     nullptr},

    {"a dangling chain creates the file at its end and keeps the middle link",
     [] { return symlink("one", objects) == 0 && symlink("missing.dat", "one") == 0; }, paintright,
     nullptr, oneuser, 0, none, nullptr, nullptr, blankedited, nullptr,
     [] {
         EXPECT_EQ(fs::read_symlink("one"), "missing.dat");
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("missing.dat")));
     },
     nullptr},

    {"a link loop made while the editor runs fails into the rescue",
     [] { return symlink("a", objects) == 0 && symlink("b", "a") == 0; }, paintright,
     [] { symlink("a", "b"); }, oneuser, 1,
     [](const places &, const std::string &rescue) {
         return cannotsave("Too many levels of symbolic links", rescue);
     },
     intmpdir, blankedited, nullptr, blankedited, checkloop, nullptr},

    {"a link loop at start is refused",
     [] { return symlink("a", objects) == 0 && symlink("b", "a") == 0 && symlink("a", "b") == 0; },
     paintright, nullptr, oneuser, 1,
     [](const places &, const std::string &) -> std::string {
         return "spritedit: OBJECTS.DAT: Too many levels of symbolic links\n";
     },
     nullptr, nullptr, nullptr, nullptr, checkloop, nullptr},

    {"a full TMPDIR sends the rescue to /tmp", fulltmpdir, paintright, fulltmpanddirectory, oneuser,
     1,
     [](const places &, const std::string &rescue) { return cannotsave("Is a directory", rescue); },
     inslashtmp, blankedited, nullptr, blankedited, checkfullfilesystem, nullptr},

    {"with TMPDIR and /tmp full the rescue goes to the home directory", fulltmpdirandtmp,
     paintright, fillslashtmp, oneuser, 1,
     [](const places &, const std::string &rescue) { return cannotsave("Is a directory", rescue); },
     &places::workhome, blankedited, nullptr, blankedited, checkfullfilesystem, nullptr},

    {"a save killed before its rename leaves a file that the next save removes, and only that",
     killedsave, paintright, nullptr, oneuser, 0, none, nullptr, nullptr, fixtureedited, nullptr,
     checkonlyleftoversgone, nullptr},

    {"edits survive SIGKILL: the next start shows them and saves them",
     crashedwithedits,
     {},
     nullptr,
     oneuser,
     0,
     [](const places &, const std::string &) -> std::string {
         return "spritedit: recovered unsaved edits from .OBJECTS.DAT.recovery; Escape saves them "
                "to OBJECTS.DAT\n";
     },
     nullptr,
     nullptr,
     fixtureedited,
     nullptr,
     nullptr,
     showsrecoverededits},

    {"OBJECTS.DAT changed after the recovery copy was made: refused, both kept", changedaftercrash,
     paintright, nullptr, oneuser, 1,
     [](const places &, const std::string &) -> std::string {
         return "spritedit: OBJECTS.DAT changed after the recovery copy .OBJECTS.DAT.recovery was "
                "made; move one of them away and start again\n";
     },
     nullptr, nullptr, blankfile, fixtureedited, nullptr, nullptr},

    {"another program changed the file in place while the editor ran", fixture, paintright,
     [] {
         std::ofstream(objects, std::ios::binary | std::ios::in)
             .write(reinterpret_cast<const char *>(blankfile().data()), std::streamsize(filebytes));
     },
     oneuser, 1,
     [](const places &, const std::string &rescue) {
         return cannotsave("another program changed it after it was loaded", rescue);
     },
     intmpdir, fixtureedited, blankfile, fixtureedited, nullptr, nullptr},

    {"another program replaced the file while the editor ran", fixture, paintright,
     [] {
         writebytes("new.dat", blankfile());
         rename("new.dat", objects);
     },
     oneuser, 1,
     [](const places &, const std::string &rescue) {
         return cannotsave("another program replaced it after it was loaded", rescue);
     },
     intmpdir, fixtureedited, blankfile, fixtureedited, nullptr, nullptr},

    {"another program created the file while the editor ran", nothing, paintright,
     [] { writebytes(objects, blankfile()); }, oneuser, 1,
     [](const places &, const std::string &rescue) {
         return cannotsave("another program created it after it was found missing", rescue);
     },
     intmpdir, blankedited, blankfile, blankedited, nullptr, nullptr},

    {"a read-only file of a user who is not root is not replaced", readonlyfornobody, paintright,
     nullptr, nobodyedits, 1,
     [](const places &, const std::string &rescue) {
         return cannotsave("Permission denied", rescue);
     },
     intmpdir, fixtureedited, fixturefile, fixtureedited,
     [] { EXPECT_EQ(fs::status(objects).permissions(), fs::perms(0444)); }, nullptr},

    {"the display lost saves as a close request does",
     fixture,
     {0, 0x4D, ' ', scriptedlost},
     nullptr,
     oneuser,
     0,
     [](const places &, const std::string &) -> std::string {
         return "spritedit: display lost (connection to :scripted broken); objects saved in "
                "OBJECTS.DAT\n";
     },
     nullptr,
     nullptr,
     fixtureedited,
     nullptr,
     nullptr,
     nullptr},

    {"the display lost with a save that fails leaves a rescue and status 1",
     readonlyfornobody,
     {0, 0x4D, ' ', scriptedlost},
     nullptr,
     nobodyedits,
     1,
     [](const places &, const std::string &rescue) {
         return "spritedit: display lost (connection to :scripted broken); cannot save "
                "OBJECTS.DAT: Permission denied" +
                std::string(rescuemarker) + rescue + "\n";
     },
     intmpdir,
     fixtureedited,
     fixturefile,
     fixtureedited,
     nullptr,
     nullptr},
};

// The rescue file a message names, or "".
std::string rescuenamed(const std::string &text) {
    size_t at = text.find(rescuemarker);
    if (at == std::string::npos)
        return "";
    at += strlen(rescuemarker);
    return text.substr(at, text.find('\n', at) - at);
}

bytes firstblocks(bytes file) {
    file.resize(std::min(file.size(), filebytes));
    return file;
}

void checkrescue(const faultcase &c, const std::string &rescue) {
    if (c.rescuedir == nullptr && c.rescued == nullptr) {
        EXPECT_EQ(rescue, "");
        return;
    }
    std::string dir = c.rescuedir != nullptr ? where.*c.rescuedir : std::string("/tmp");
    std::string found = rescue;
    // A home reached through /proc/self/cwd is the working directory's "home".
    const std::string throughcwd = "/proc/self/cwd/";
    if (found.rfind(throughcwd, 0) == 0)
        found = where.work + "/" + found.substr(throughcwd.size());
    ASSERT_EQ(fs::path(found).parent_path(), fs::path(dir)) << rescue;
    EXPECT_EQ(firstbytedifference(readbytes(found), c.rescued()), "");
    fs::remove(found);
}

void checkfiles(const faultcase &c) {
    if (c.objectsafter != nullptr)
        EXPECT_EQ(firstbytedifference(readbytes(objects), c.objectsafter()), "");
    else {
        std::error_code unreadable; // a loop, say
        EXPECT_FALSE(fs::is_regular_file(objects, unreadable)) << "OBJECTS.DAT";
    }
    if (c.recoveryafter != nullptr)
        EXPECT_EQ(firstbytedifference(firstblocks(readbytes(recovery)), c.recoveryafter()), "");
    else
        EXPECT_FALSE(fs::exists(fs::symlink_status(recovery))) << recovery;
    EXPECT_FALSE(fs::exists(fs::symlink_status(lockname))) << "the lock was not released";
    EXPECT_EQ(directoryentries(where.tmpdir), std::vector<std::string>{}) << "TMPDIR";
}

class SafetyTest : public testing::Test {
  protected:
    mode_t oldmask = umask(022);
    void TearDown() override { umask(oldmask); }
};

TEST_F(SafetyTest, FaultsLoseNothingAndClobberNothing) {
    for (const faultcase &c : faultcases) {
        SCOPED_TRACE(c.name);
        tempdir work("safety"), rescues("rescue"), home("home"), victims("victim"), full("full");
        for (const tempdir *dir : {&work, &home, &victims})
            ASSERT_EQ(chmod(dir->path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(rescues.path().c_str(), 0777), 0);
        if (c.who != oneuser && geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs root, to be another user\n";
            continue;
        }
        where = {work.path(), rescues.path(), home.path(),  victims / "victim.dat",
                 full.path(), work / "home",  programname()};
        scopedenv tmpdirvar("TMPDIR", where.tmpdir), homevar("HOME", where.home);
        work.enter();
        if (!c.prepare()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": needs mounts this system does not allow\n";
            continue;
        }
        bytes recoverybefore = readbytes(recovery);

        childrun run = runinchild([&] {
            if (c.who == nobodyedits)
                becomenobody();
            scriptkeys(c.keys);
            scriptatend(c.during);
            int status = spritedit();
            if (c.inchild != nullptr)
                c.inchild();
            return status;
        });
        where.editor = run.pid;

        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, c.status);
        std::string rescue = rescuenamed(run.stderrtext);
        EXPECT_EQ(run.stderrtext, c.expected(where, rescue));
        checkrescue(c, rescue);
        checkfiles(c);
        if (c.status == 1 && c.rescued == nullptr && !recoverybefore.empty()) {
            EXPECT_EQ(readbytes(recovery), recoverybefore) << "a refused start changed it";
        }
        if (c.check != nullptr)
            c.check();
        EXPECT_EQ(directoryentries(where.home), std::vector<std::string>{}) << "HOME";
        umount2(where.full.c_str(), MNT_DETACH);
    }
}

struct timercase {
    const char *name;
    std::vector<int> keys;
    std::vector<int> timeouts; // of each wait for a key, -1 for none
    bool copywhenkeysend;      // the recovery copy exists once the keys are used up
};

const timercase timercases[] = {
    {"no edits: every wait blocks", {0, 0x4D, '5', 0, 0x4B}, {-1, -1, -1, -1, -1, -1}, false},
    {"an edit, then a second's idle: the copy is written and waits block again",
     {' ', scriptedidle},
     {-1, 1000, -1},
     true},
    {"keys after an edit start the second again",
     {' ', '5', 0, 0x4D, scriptedidle},
     // The scripted window gives one code per wait: the 0x4D after a 0 comes
     // from getch's own wait, which always blocks.
     {-1, 1000, 1000, -1, 1000, -1},
     true},
    {"after the copy, moves alone start no timer",
     {' ', scriptedidle, 0, 0x4D},
     {-1, 1000, -1, -1, -1},
     true},
    {"Escape within the second: no copy, the save has the edit", {' '}, {-1, 1000}, false},
};

bool copyseen;

TEST_F(SafetyTest, TimerRunsOnlyWhileEditsAreNotInTheRecoveryCopy) {
    for (const timercase &c : timercases) {
        SCOPED_TRACE(c.name);
        tempdir work("timer");
        work.enter();
        scriptkeys(c.keys);
        scriptatend([] { copyseen = fs::exists(recovery); });
        EXPECT_EQ(spritedit(), 0);
        EXPECT_EQ(waittimeouts(), c.timeouts);
        EXPECT_EQ(copyseen, c.copywhenkeysend);
        EXPECT_EQ(directoryentries("."),
                  (std::vector<std::string>{".OBJECTS.DAT.history", objects}));
    }
}

// The lock as spritetool's import uses it: taken before writing, refused
// while another process holds it, gone with its holder.
TEST_F(SafetyTest, LockKeepsOutOthersAndEndsWithItsHolder) {
    tempdir work("lock");
    ASSERT_EQ(chmod(work.path().c_str(), 0755), 0);
    work.enter();
    filelock lock;
    char why[512] = "";

    // Held by a process that says so on one pipe, then waits on another
    // until it is killed.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        filelock held;
        char reason[512];
        if (!lockfile(objects, &held, reason, sizeof reason))
            _exit(1);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        while (read(release[0], &byte, 1) != 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the holder did not take the lock";
    close(ready[0]);
    EXPECT_FALSE(lockfile(objects, &lock, why, sizeof why));
    EXPECT_EQ(std::string(why),
              "in use by " + programname() + " (process " + std::to_string(holder) + ")");
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(release[1]);

    // Its lock file is still there, but the lock died with it.
    EXPECT_TRUE(fs::exists(lockname));
    ASSERT_TRUE(lockfile(objects, &lock, why, sizeof why)) << why;
    EXPECT_GE(lock.fd, 0);
    unlockfile(&lock);
    EXPECT_FALSE(fs::exists(lockname));

    if (geteuid() != 0) {
        std::cout << "[ SKIPPED  ] another user's lock files: needs root, to be another user\n";
        return;
    }
    // A stale lock file of root's is taken over by another user...
    ASSERT_EQ(chmod(work.path().c_str(), 0777), 0);
    writebytes(lockname, bytes{});
    childrun takeover = runinchild([] {
        becomenobody();
        filelock taken;
        char reason[512];
        bool locked = lockfile(objects, &taken, reason, sizeof reason) && taken.fd >= 0;
        struct stat status;
        locked = locked && fstat(taken.fd, &status) == 0 && status.st_uid == nobodyuid();
        unlockfile(&taken);
        return locked ? 0 : 1;
    });
    EXPECT_EQ(takeover.status, 0) << takeover.stderrtext;

    // ...and where no file can be created there is nothing to lock.
    ASSERT_EQ(chmod(work.path().c_str(), 0755), 0);
    childrun readonly = runinchild([] {
        becomenobody();
        filelock none;
        char reason[512];
        return lockfile(objects, &none, reason, sizeof reason) && none.fd < 0 ? 0 : 1;
    });
    EXPECT_EQ(readonly.status, 0) << readonly.stderrtext;
    EXPECT_EQ(directoryentries("."), std::vector<std::string>{});
}

} // namespace
