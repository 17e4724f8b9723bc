// What the safety tests share: the places of one case (a work directory
// entered, TMPDIR, HOME, a victims' directory, one to fill up), another
// real user to become, full file systems, and the checks every run ends
// with: the rescue file's exact bytes and place, the lock released, nothing
// left in TMPDIR or HOME.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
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
#include <sys/stat.h>
#include <unistd.h>

#include "objectfixtures.h"
#include "tempdir.h"
#include "testfiles.h"

namespace fs = std::filesystem;

constexpr const char *recovery = ".OBJECTS.DAT.recovery";
constexpr const char *lockname = ".OBJECTS.DAT.lock";
constexpr const char *rescuemarker = "; your objects are in ";
constexpr int exitcannotdrop = 99;

// The places of one case, for the hooks that run in the editor's process.
struct places {
    std::string work, tmpdir, home, victims, full;
    std::string workhome; // a home the editor reaches through its working directory
    std::string program;  // this program's name, as /proc shows it to others
    pid_t editor = -1;    // the editor's process, once it has run
};

inline places where;

// Who takes part: another real user needs root to become.
enum users { oneuser, nobodyplants, nobodyedits };

inline uid_t nobodyuid() {
    const passwd *entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

inline gid_t nobodygid() {
    const passwd *entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_gid : 65534;
}

// Another user, for real: the kernel checks the ids, not the test.
inline void becomenobody() {
    if (setgroups(0, nullptr) != 0 || setgid(nobodygid()) != 0 || setuid(nobodyuid()) != 0) {
        fprintf(stderr, "cannot become nobody: %s\n", strerror(errno));
        _exit(exitcannotdrop);
    }
}

// Runs action in a process of the user nobody, and waits for it.
inline void asnobody(void (*action)()) {
    childrun run = runinchild([&] {
        becomenobody();
        action();
        return 0;
    });
    EXPECT_EQ(run.status, 0) << run.stderrtext;
}

inline bytes victimfile() {
    return bytes(filebytes, 0xA5);
}

inline std::string testprocessname() {
    std::string name = readtext("/proc/self/comm");
    return name.substr(0, name.find('\n'));
}

inline bytes fixtureedited() {
    return withedit(fixturefile());
}

inline bytes blankedited() {
    return withedit(blankfile());
}

// The fixture with pixel (1, 0) of object 0 in colour: bit 6 of the first
// byte of each plane row, plane 3 first.
inline bytes withcolour(unsigned colour) {
    bytes file = fixturefile();
    for (int plane = 0; plane < 4; plane++) {
        size_t at = 4 + 2 * (3 - plane);
        file[at] = byte((file[at] & ~0x40) | ((colour >> plane) & 1 ? 0x40 : 0));
    }
    return file;
}

inline bool fixture() {
    writebytes(objects, fixturefile());
    return true;
}

// Fills the file system at dir until it has no room left.
inline bool fillup(const std::string &dir) {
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
inline bool mountfull(const std::string &dir) {
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k,mode=1777") != 0)
        return false;
    if (fillup(dir))
        return true;
    umount2(dir.c_str(), MNT_DETACH);
    return false;
}

// The rescue file a message names, or "".
inline std::string rescuenamed(const std::string &text) {
    size_t at = text.find(rescuemarker);
    if (at == std::string::npos)
        return "";
    at += strlen(rescuemarker);
    return text.substr(at, text.find('\n', at) - at);
}

inline std::string cannotsave(const std::string &why, const std::string &rescue) {
    return "spritedit: cannot save OBJECTS.DAT: " + why + rescuemarker + rescue + "\n";
}

inline bytes firstblocks(bytes file) {
    file.resize(std::min(file.size(), filebytes));
    return file;
}

// The rescue file named in a message is in dir and holds expected; removed after.
inline void checkrescue(const std::string &rescue, const std::string &dir, const bytes &expected) {
    std::string found = rescue;
    // A home reached through /proc/self/cwd is the working directory's "home".
    const std::string throughcwd = "/proc/self/cwd/";
    if (found.rfind(throughcwd, 0) == 0)
        found = where.work + "/" + found.substr(throughcwd.size());
    ASSERT_EQ(fs::path(found).parent_path(), fs::path(dir)) << rescue;
    EXPECT_EQ(firstbytedifference(readbytes(found), expected), "");
    fs::remove(found);
}

// The object file's and the recovery copy's bytes after a run; nullptr: none there.
inline void checkobjects(const bytes *objectsafter, const bytes *recoveryafter) {
    if (objectsafter != nullptr) {
        EXPECT_EQ(firstbytedifference(readbytes(objects), *objectsafter), "");
    } else {
        std::error_code unreadable; // a loop, say
        EXPECT_FALSE(fs::is_regular_file(objects, unreadable)) << "OBJECTS.DAT";
    }
    if (recoveryafter != nullptr) {
        EXPECT_EQ(firstbytedifference(firstblocks(readbytes(recovery)), *recoveryafter), "");
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(recovery))) << recovery;
    }
}

// The directories of one case, made and entered for its length; umask 022.
class safetyplaces {
  public:
    safetyplaces() {
        for (const tempdir *dir : {&work_, &home_, &victims_})
            EXPECT_EQ(chmod(dir->path().c_str(), 0755), 0);
        EXPECT_EQ(chmod(rescues_.path().c_str(), 0777), 0);
        where = {work_.path(), rescues_.path(), home_.path(),     victims_.path(),
                 full_.path(), work_ / "home",  testprocessname()};
        work_.enter();
    }
    safetyplaces(const safetyplaces &) = delete;
    safetyplaces &operator=(const safetyplaces &) = delete;
    ~safetyplaces() {
        work_.leave();
        umount2(where.full.c_str(), MNT_DETACH);
        umask(oldmask_);
    }

    // Whether a case of who can run here; if not, says so.
    static bool canrun(users who, const char *name) {
        if (who == oneuser || geteuid() == 0)
            return true;
        std::cout << "[ SKIPPED  ] " << name << ": needs root, to be another user\n";
        return false;
    }

    // The editor over keys on path in a child, as who; during runs there
    // once the keys are used up, before the Escape that follows them.
    childrun edit(const std::vector<int> &keys, void (*during)(), users who = oneuser,
                  const char *path = objects) {
        childrun run = runinchild([&] {
            if (who == nobodyedits)
                becomenobody();
            scriptkeys(keys);
            scriptatend(during);
            return spritedit(path, false);
        });
        where.editor = run.pid;
        EXPECT_EQ(run.signal, 0) << run.stderrtext;
        return run;
    }

    // Checks what every run must leave: the lock released, TMPDIR and HOME empty.
    static void checkleftclean() {
        EXPECT_FALSE(fs::exists(fs::symlink_status(lockname))) << "the lock was not released";
        EXPECT_EQ(directoryentries(where.tmpdir), std::vector<std::string>{}) << "TMPDIR";
        EXPECT_EQ(directoryentries(where.home), std::vector<std::string>{}) << "HOME";
    }

  private:
    mode_t oldmask_ = umask(022);
    tempdir work_{"safety"}, rescues_{"rescue"}, home_{"home"}, victims_{"victim"}, full_{"full"};
    scopedenv tmpdirvar_{"TMPDIR", rescues_.path()}, homevar_{"HOME", home_.path()};
};
