// The locks: POSIX record locks, so that whoever finds one taken can ask the
// kernel which process holds it. Record locks belong to the process and fall
// when it closes any descriptor of the file, so the holder opens each file
// exactly once and reads the locked file through that descriptor.
#include "objfile/filelock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/savefile.h"

constexpr const char *locksuffix = ".lock";
constexpr mode_t lockfilemode = 0644; // others may read it, to ask who holds it
// Tries at a lock file that its holder removed or replaced in between.
constexpr int lockattempts = 3;
constexpr int commandlength = 16; // the kernel's own limit on a process name
constexpr int nolock = -1, refused = -2;

// The process holding a lock that keeps type out of fd's file: its pid, 0
// when it is out of sight (another pid namespace), -1 when there is none.
static int lockholder(int fd, short type) {
    struct flock query = {};
    query.l_type = type;
    query.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &query) != 0 || query.l_type == F_UNLCK)
        return -1;
    return query.l_pid > 0 ? query.l_pid : 0;
}

static bool refuseheld(int pid, char *why, size_t whysize) {
    char command[commandlength + 1] = "";
    char commpath[64];
    snprintf(commpath, sizeof commpath, "/proc/%d/comm", pid);
    if (FILE *comm = pid > 0 ? fopen(commpath, "r") : nullptr) {
        if (fgets(command, sizeof command, comm) != nullptr)
            command[strcspn(command, "\n")] = '\0';
        fclose(comm);
    }
    if (pid <= 0)
        snprintf(why, whysize, "in use by another process");
    else if (command[0] != '\0')
        snprintf(why, whysize, "in use by %s (process %d)", command, pid);
    else
        snprintf(why, whysize, "in use by process %d", pid);
    return false;
}

// What a try at a record lock came to.
constexpr int locktaken = 0, lockheld = 1, lockreleased = 2, lockfailed = 3;

// Tries a record lock of type on fd: taken; held by another process (why
// names it); released by its holder just as it was asked about (try again);
// or failed (why says why).
static int takerecordlock(int fd, short type, char *why, size_t whysize) {
    struct flock take = {};
    take.l_type = type;
    take.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &take) == 0)
        return locktaken;
    if (errno != EACCES && errno != EAGAIN)
        return failerrno(why, whysize), lockfailed;
    int holder = lockholder(fd, type);
    if (holder < 0)
        return lockreleased;
    refuseheld(holder, why, whysize);
    return lockheld;
}

static bool failtaking(const char *lockpath, const char *problem, char *why, size_t whysize) {
    snprintf(why, whysize, "cannot take the lock %s: %s", lockpath, problem);
    return false;
}

// Says whose the file in the way at lockpath is, and what to do about it.
static bool refuseforeign(const char *lockpath, const struct stat &status, char *why,
                          size_t whysize) {
    const passwd *owner = getpwuid(status.st_uid);
    char problem[256];
    snprintf(problem, sizeof problem,
             "it is %s of another user (%s); remove it as that user or as root, then start "
             "again",
             S_ISLNK(status.st_mode) ? "a symbolic link" : "a file",
             owner != nullptr ? owner->pw_name : "unknown");
    return failtaking(lockpath, problem, why, whysize);
}

// The lock file exists but may not be opened for writing: another user's.
// Either its holder is named, or an abandoned one is removed for a retry.
static bool dealwithforeign(const char *lockpath, char *why, size_t whysize) {
    struct stat status;
    if (lstat(lockpath, &status) != 0)
        return true; // gone meanwhile: try again
    int fd = open(lockpath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int holder = fd >= 0 ? lockholder(fd, F_WRLCK) : -1;
    if (fd >= 0)
        close(fd); // holds nothing of this process's, so releases nothing
    if (holder >= 0)
        return refuseheld(holder, why, whysize);
    return unlink(lockpath) == 0 || refuseforeign(lockpath, status, why, whysize);
}

// Whether the directory has room for no new file at all: then nobody can
// save there, and there is nothing to lock.
static bool unwritabledirectory(const char *lockpath, int error) {
    struct stat status;
    return error == EROFS || (error == EACCES && lstat(lockpath, &status) != 0);
}

// Whether fd is still the file at lockpath: a holder that was releasing
// removes it, and a lock on a removed file keeps no one out.
static bool stillthere(int fd, const char *lockpath) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(lockpath, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Takes the lock file lock->path into lock->fd (-1 where none can be made).
static bool takelockfile(filelock *lock, char *why, size_t whysize) {
    lock->fd = -1;
    for (int attempt = 0; attempt < lockattempts; attempt++) {
        int fd = open(lock->path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, lockfilemode);
        if (fd < 0 && unwritabledirectory(lock->path, errno))
            return true;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == ELOOP)) {
            if (!dealwithforeign(lock->path, why, whysize))
                return false;
            continue;
        }
        if (fd < 0 && errno == ENOENT)
            return failerrno(why, whysize); // no such directory
        if (fd < 0)
            return failtaking(lock->path, strerror(errno), why, whysize);
        int taken = takerecordlock(fd, F_WRLCK, why, whysize);
        if (taken != locktaken) {
            close(fd);
            if (taken == lockheld)
                return false;
            if (taken == lockfailed) {
                char problem[256];
                snprintf(problem, sizeof problem, "%s", why);
                return failtaking(lock->path, problem, why, whysize);
            }
            continue;
        }
        if (stillthere(fd, lock->path)) {
            lock->fd = fd;
            return true;
        }
        close(fd);
    }
    return failtaking(lock->path, strerror(EAGAIN), why, whysize);
}

// Locks the file at target itself into lock->filefd: for writing where its
// user may write it, else for reading (two readers of a file neither may
// write can do no harm). Nothing there, or no regular file, is not locked.
static int lockdatafile(const char *target, char *why, size_t whysize) {
    short type = F_WRLCK;
    int fd = open(target, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT && errno != ELOOP) {
        type = F_RDLCK;
        fd = open(target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            close(fd);
        return nolock; // the loader says what is wrong with it
    }
    int taken = lockreleased;
    for (int attempt = 0; attempt < lockattempts && taken == lockreleased; attempt++)
        taken = takerecordlock(fd, type, why, whysize);
    if (taken == locktaken)
        return fd;
    if (taken == lockreleased)
        failwhy(strerror(EAGAIN), why, whysize);
    close(fd);
    return refused;
}

bool lockfile(const char *path, filelock *lock, char *why, size_t whysize) {
    unsigned long long link;
    lock->fd = lock->filefd = -1;
    if (!resolvepath(path, lock->target, &link, why, whysize))
        return false;
    if (!companionpath(lock->target, locksuffix, lock->path))
        return failwhy("path too long", why, whysize);
    if (!takelockfile(lock, why, whysize))
        return false;
    lock->filefd = lockdatafile(lock->target, why, whysize);
    if (lock->filefd != refused)
        return true;
    lock->filefd = -1;
    unlockfile(lock);
    return false;
}

bool keeplock(filelock *lock, char *why, size_t whysize) {
    if (lock->fd < 0 || stillthere(lock->fd, lock->path))
        return true;
    close(lock->fd);
    char reason[PATH_MAX + 256];
    if (takelockfile(lock, reason, sizeof reason))
        return true;
    snprintf(why, whysize, "its lock %s was removed and cannot be taken back: %s", lock->path,
             reason);
    return false;
}

void relockfile(filelock *lock) {
    char why[256];
    struct stat held, now;
    // Opening the file still held, then closing either descriptor, would drop the lock.
    if (lock->filefd >= 0 && fstat(lock->filefd, &held) == 0 && stat(lock->target, &now) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino)
        return;
    int fd = lockdatafile(lock->target, why, sizeof why);
    if (lock->filefd >= 0)
        close(lock->filefd);
    lock->filefd = fd >= 0 ? fd : -1;
}

void unlockfile(filelock *lock) {
    if (lock->filefd >= 0)
        close(lock->filefd);
    lock->filefd = -1;
    if (lock->fd < 0)
        return;
    // Removed while still held, so that no one takes a lock on a file that is going.
    if (stillthere(lock->fd, lock->path))
        unlink(lock->path);
    close(lock->fd);
    lock->fd = -1;
}
