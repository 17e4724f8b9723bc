// The lock file: a POSIX record lock on .NAME.lock, so that whoever finds it
// taken can ask the kernel which process holds it. Record locks belong to
// the process and fall when it closes any descriptor of the file, so the
// holder opens it exactly once.
#include "objfile/filelock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr const char *lockmarker = ".lock";
constexpr mode_t lockfilemode = 0644; // others may read it, to ask who holds it
// Tries at a lock file that its holder removed or replaced in between.
constexpr int lockattempts = 3;
constexpr int commandlength = 16; // the kernel's own limit on a process name

static bool fail(const char *what, char *why, size_t whysize) {
    snprintf(why, whysize, "%s", what);
    return false;
}

// .NAME.lock beside path; a hidden NAME keeps its one dot.
static bool lockpathof(const char *path, char *lockpath) {
    const char *slash = strrchr(path, '/');
    const char *name = slash == nullptr ? path : slash + 1;
    return snprintf(lockpath, PATH_MAX, "%.*s%s%s%s", int(name - path), path,
                    name[0] == '.' ? "" : ".", name, lockmarker) < PATH_MAX;
}

// The process holding a write lock on fd's file: its pid, 0 when it is out
// of sight (another pid namespace), -1 when there is none.
static int lockholder(int fd) {
    struct flock query = {};
    query.l_type = F_WRLCK;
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

static bool failtaking(const char *lockpath, int error, char *why, size_t whysize) {
    snprintf(why, whysize, "cannot take the lock %s: %s", lockpath, strerror(error));
    return false;
}

// The lock file exists but may not be opened for writing: another user's.
// Either its holder is named, or an abandoned one is removed for a retry.
static bool dealwithforeign(const char *lockpath, char *why, size_t whysize) {
    int fd = open(lockpath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failtaking(lockpath, errno, why, whysize);
    int holder = lockholder(fd);
    close(fd); // holds nothing of this process's, so releases nothing
    if (holder >= 0)
        return refuseheld(holder, why, whysize);
    return unlink(lockpath) == 0 || failtaking(lockpath, errno, why, whysize);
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

bool lockfile(const char *path, filelock *lock, char *why, size_t whysize) {
    lock->fd = -1;
    if (!lockpathof(path, lock->path))
        return fail("path too long", why, whysize);
    for (int attempt = 0; attempt < lockattempts; attempt++) {
        int fd = open(lock->path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, lockfilemode);
        if (fd < 0 && unwritabledirectory(lock->path, errno))
            return true;
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            if (!dealwithforeign(lock->path, why, whysize))
                return false;
            continue;
        }
        if (fd < 0)
            return failtaking(lock->path, errno, why, whysize);
        struct flock take = {};
        take.l_type = F_WRLCK;
        take.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &take) != 0) {
            int error = errno;
            int holder = lockholder(fd);
            close(fd);
            if (error != EACCES && error != EAGAIN)
                return failtaking(lock->path, error, why, whysize);
            if (holder >= 0)
                return refuseheld(holder, why, whysize);
            continue; // released just now
        }
        if (stillthere(fd, lock->path)) {
            lock->fd = fd;
            return true;
        }
        close(fd);
    }
    return failtaking(lock->path, EAGAIN, why, whysize);
}

void unlockfile(filelock *lock) {
    if (lock->fd < 0)
        return;
    // Removed while still held, so that no one takes a lock on a file that is going.
    unlink(lock->path);
    close(lock->fd);
    lock->fd = -1;
}
