// The one-editor rule against an adversary: a second editor or an import
// reaching the same file by any path is refused naming the holder; a lock
// file removed under a running editor is taken back; a lock that cannot be
// taken back, or another user's file in its place, is said plainly.
#include "safetyrun.h"

#include <sys/wait.h>

#include "objfile/filelock.h"
#include "pacedkeys.h"

namespace {

// What the holder of the file is called in a refusal.
std::string heldby(pid_t pid) {
    return "in use by " + where.program + " (process " + std::to_string(pid) + ")";
}

// The path the others take to the first editor's file.
std::string otherpath;

// A second editor and an import through otherpath, while the first runs:
// each says why it may not, on the first editor's standard error.
void startothers() {
    childrun second = runinchild([] {
        scriptkeys({' '});
        return spritedit(otherpath.c_str(), false);
    });
    fputs(second.stderrtext.c_str(), stderr);
    if (second.status != 1)
        fprintf(stderr, "the second editor ended with status %d\n", second.status);
    childrun import = runinchild([] {
        filelock lock;
        char why[PATH_MAX + 512];
        if (!lockfile(otherpath.c_str(), &lock, why, sizeof why)) {
            fprintf(stderr, "import: %s\n", why);
            return 0;
        }
        fprintf(stderr, "import: took the lock\n");
        unlockfile(&lock);
        return 0;
    });
    fputs(import.stderrtext.c_str(), stderr);
}

struct spellingcase {
    const char *name;
    bool (*prepare)(); // the others' path into otherpath; false: cannot run here
    void (*cleanup)();
};

const spellingcase spellingcases[] = {
    {"the same name", [] { return otherpath = objects, true; }, nullptr},
    {"an absolute path", [] { return otherpath = where.work + "/" + objects, true; }, nullptr},
    {"a symlinked directory",
     [] {
         otherpath = where.victims + "/linked/" + objects;
         return symlink(where.work.c_str(), (where.victims + "/linked").c_str()) == 0;
     },
     nullptr},
    {"a hard link of another name",
     [] {
         otherpath = "other.dat";
         return link(objects, "other.dat") == 0;
     },
     [] {
         // The save replaced the name edited: the other name keeps the old content.
         EXPECT_EQ(firstbytedifference(readbytes("other.dat"), fixturefile()), "");
         unlink("other.dat");
     }},
    {"a bind mount of the directory",
     [] {
         std::string bound = where.victims + "/bound";
         otherpath = bound + "/" + objects;
         return mkdir(bound.c_str(), 0755) == 0 &&
                mount(where.work.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0;
     },
     [] { umount2((where.victims + "/bound").c_str(), MNT_DETACH); }},
};

TEST(LockSafetyTest, ASecondEditorAndAnImportAreRefusedWhateverTheirPath) {
    for (const spellingcase &c : spellingcases) {
        SCOPED_TRACE(c.name);
        safetyplaces places;
        fixture();
        if (!c.prepare()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": not allowed here\n";
            continue;
        }
        childrun run = places.edit(paintright, startothers);
        EXPECT_EQ(run.status, 0);
        std::string holder = heldby(run.pid);
        EXPECT_EQ(run.stderrtext,
                  "spritedit: " + otherpath + ": " + holder + "\nimport: " + holder + "\n");
        if (c.cleanup != nullptr)
            c.cleanup();
        bytes edited = fixtureedited();
        checkobjects(&edited, nullptr);
        places.checkleftclean();
    }
}

// The process that took the lock file after its removal, for the parent to end.
constexpr const char *holderfile = "holder.pid";

// Takes the removed lock file's place from another process, which stays
// until it is killed, and tells its pid.
void takelockelsewhere() {
    unlink(lockname);
    int ready[2];
    if (pipe(ready) != 0)
        return;
    if (fork() == 0) {
        // Its standard error would keep the test's pipe from the editor open.
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        int fd = open(lockname, O_RDWR | O_CREAT, 0644);
        struct flock take = {};
        take.l_type = F_WRLCK;
        fcntl(fd, F_SETLK, &take);
        std::string pid = std::to_string(getpid());
        writebytes(where.victims + "/" + holderfile, bytes(pid.begin(), pid.end()));
        char byte = 1;
        if (write(ready[1], &byte, 1) == 1)
            sleep(30);
        _exit(0);
    }
    char byte;
    if (read(ready[0], &byte, 1) != 1)
        fprintf(stderr, "the other holder did not start\n");
}

pid_t otherholder() {
    std::string text = readtext(where.victims + "/" + holderfile);
    return text.empty() ? -1 : pid_t(std::stoi(text));
}

// git clean in the directory: the lock file and the recovery copy go.
void cleandirectory() {
    unlink(lockname);
    unlink(recovery);
}

void startsecond() {
    otherpath = objects;
    startothers();
}

struct tampercase {
    const char *name;
    users who;
    bool (*prepare)(); // as root, in the work directory
    std::vector<int> keys;
    void (*atsecondwait)(); // in the editor, after the first idle second
    void (*during)();       // in the editor, once its keys are used up
    int status;
    std::string (*expected)(const std::string &rescue);
    bool rescued; // the edited objects are in the rescue file
};

const tampercase tampercases[] = {
    {"a lock file cleaned away is taken back at the next idle write: a later editor is refused",
     oneuser,
     [] { return true; },
     {' ', scriptedidle, ' ', scriptedidle},
     cleandirectory,
     startsecond,
     0,
     [](const std::string &) {
         return "spritedit: OBJECTS.DAT: " + heldby(where.editor) +
                "\nimport: " + heldby(where.editor) + "\n";
     },
     false},
    {"a recovery copy another program put in its place is neither overwritten nor removed",
     oneuser,
     fixture,
     {' ', scriptedidle, ' ', scriptedidle},
     [] {
         writebytes("other", bytes{1, 2, 3});
         rename("other", recovery);
     },
     [] {
         if (readbytes(recovery) != bytes{1, 2, 3})
             fprintf(stderr, "the other copy was overwritten\n");
     },
     0,
     [](const std::string &) -> std::string {
         return "spritedit: cannot keep the recovery copy .OBJECTS.DAT.recovery: another program "
                "replaced it after it was loaded\n";
     },
     false},
    {"a lock file taken by another after its removal: the save rescues, saying why", oneuser,
     fixture, paintright, nullptr, takelockelsewhere, 1,
     [](const std::string &rescue) {
         return cannotsave("its lock .OBJECTS.DAT.lock was removed and cannot be taken back: " +
                               heldby(otherholder()),
                           rescue);
     },
     true},
    {"another user's file planted as the lock says whose it is and what to do", nobodyedits,
     [] {
         writebytes(lockname, {});
         return chmod(".", 01777) == 0;
     },
     paintright, nullptr, nullptr, 1,
     [](const std::string &) -> std::string {
         return "spritedit: OBJECTS.DAT: cannot take the lock .OBJECTS.DAT.lock: it is a file "
                "of another user (root); remove it as that user or as root, then start again\n";
     },
     false},
    {"another user's link planted as the lock says so too", nobodyedits,
     [] { return symlink("/etc/passwd", lockname) == 0 && chmod(".", 01777) == 0; }, paintright,
     nullptr, nullptr, 1,
     [](const std::string &) -> std::string {
         return "spritedit: OBJECTS.DAT: cannot take the lock .OBJECTS.DAT.lock: it is a "
                "symbolic link of another user (root); remove it as that user or as root, then "
                "start again\n";
     },
     false},
};

void (*secondwaitaction)();

TEST(LockSafetyTest, ALockFileTamperedWithIsTakenBackOrSaidWhy) {
    for (const tampercase &c : tampercases) {
        SCOPED_TRACE(c.name);
        if (!safetyplaces::canrun(c.who, c.name))
            continue;
        safetyplaces places;
        ASSERT_TRUE(c.prepare());
        bytes before = readbytes(objects);
        secondwaitaction = c.atsecondwait;
        childrun run = runinchild([&] {
            if (c.who == nobodyedits)
                becomenobody();
            scriptkeys(c.keys);
            scriptatend(c.during);
            pacekeys(0);
            if (secondwaitaction != nullptr)
                atwait(2, secondwaitaction);
            return spritedit(objects, false);
        });
        where.editor = run.pid;
        pid_t holder = otherholder();
        if (holder > 0) {
            kill(holder, SIGKILL);
            unlink(lockname);
        }
        EXPECT_EQ(run.status, c.status);
        std::string rescue = rescuenamed(run.stderrtext);
        EXPECT_EQ(run.stderrtext, c.expected(rescue));
        if (c.rescued)
            checkrescue(rescue, where.tmpdir, withedit(before));
        if (c.status == 1) {
            EXPECT_EQ(firstbytedifference(readbytes(objects), before), "") << "changed";
        }
        if (c.who != nobodyedits)
            places.checkleftclean();
        unlink(recovery);
    }
}

TEST(LockSafetyTest, LockKeepsOutOthersAndEndsWithItsHolder) {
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
              "in use by " + testprocessname() + " (process " + std::to_string(holder) + ")");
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
