// Safe replacement of a file: write a temporary file beside it, sync it, and
// rename it into place, so a failure at any step leaves the old file whole.
#include "objfile/savefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static bool fail(const char *what, char *why, size_t whysize) {
    snprintf(why, whysize, "%s", what);
    return false;
}

static bool failerrno(char *why, size_t whysize) {
    return fail(strerror(errno), why, whysize);
}

static bool copypath(char *dest, const char *src, char *why, size_t whysize) {
    if (strlen(src) >= PATH_MAX)
        return fail("path too long", why, whysize);
    strcpy(dest, src);
    return true;
}

// The file a save really replaces: a symbolic link's target, so the link stays.
static bool resolvetarget(const char *path, char *target, char *why, size_t whysize) {
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode))
        return copypath(target, path, why, whysize);
    if (realpath(path, target) != nullptr)
        return true;
    // A dangling link: its target does not exist yet, so create it. A
    // relative target is relative to the link's directory.
    char linktext[PATH_MAX];
    ssize_t length = readlink(path, linktext, PATH_MAX - 1);
    if (length < 0)
        return failerrno(why, whysize);
    linktext[length] = '\0';
    const char *slash = strrchr(path, '/');
    int dirlength = linktext[0] == '/' || slash == nullptr ? 0 : int(slash - path + 1);
    if (snprintf(target, PATH_MAX, "%.*s%s", dirlength, path, linktext) >= PATH_MAX)
        return fail("path too long", why, whysize);
    return true;
}

// Gives the new file the old one's permission bits and, where the saver may,
// its owner and group; a new file gets the usual bits.
static bool takeoldattributes(int fd, const char *target, char *why, size_t whysize) {
    struct stat old;
    if (stat(target, &old) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0 || failerrno(why, whysize);
    }
    // Only root may give a file away, and a file saved by its owner keeps it anyway.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        return failerrno(why, whysize);
    return fchmod(fd, old.st_mode & 07777) == 0 || failerrno(why, whysize);
}

static bool opentemp(savefile *file, int suffixlength, char *why, size_t whysize) {
    file->fd = mkstemps(file->temppath, suffixlength);
    if (file->fd < 0) {
        failerrno(why, whysize);
        file->temppath[0] = '\0';
        return false;
    }
    return true;
}

bool beginsave(const char *path, savefile *file, char *why, size_t whysize) {
    file->fd = -1;
    file->temppath[0] = '\0';
    file->targetpath[0] = '\0';
    if (!resolvetarget(path, file->targetpath, why, whysize))
        return false;
    if (snprintf(file->temppath, PATH_MAX, "%s.XXXXXX", file->targetpath) >= PATH_MAX) {
        file->temppath[0] = '\0';
        return fail("path too long", why, whysize);
    }
    if (!opentemp(file, 0, why, whysize))
        return false;
    if (!takeoldattributes(file->fd, file->targetpath, why, whysize)) {
        abandonsave(file);
        return false;
    }
    return true;
}

// A rescue file is private to its user (mkstemp's 0600).
static bool openrescue(const char *dir, const char *prefix, savefile *file, char *why,
                       size_t whysize) {
    if (snprintf(file->temppath, PATH_MAX, "%s/%s-XXXXXX.DAT", dir, prefix) >= PATH_MAX) {
        file->temppath[0] = '\0';
        return fail("path too long", why, whysize);
    }
    return opentemp(file, 4, why, whysize);
}

bool beginrescue(const char *prefix, savefile *file, char *why, size_t whysize) {
    file->fd = -1;
    file->temppath[0] = '\0';
    file->targetpath[0] = '\0';
    const char *dir = getenv("TMPDIR");
    // A TMPDIR that cannot take the file is no reason to lose the objects.
    if (dir != nullptr && dir[0] != '\0' && openrescue(dir, prefix, file, why, whysize))
        return true;
    return openrescue("/tmp", prefix, file, why, whysize);
}

bool writesave(savefile *file, const void *data, size_t size, char *why, size_t whysize) {
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t written = write(file->fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return failerrno(why, whysize);
        next += written;
        size -= written;
    }
    return true;
}

// Makes the rename itself durable; a failure here loses nothing, so it is not reported.
static void syncdirectory(const char *target) {
    char dir[PATH_MAX];
    strcpy(dir, target);
    char *slash = strrchr(dir, '/');
    if (slash == nullptr)
        strcpy(dir, ".");
    else
        slash[slash == dir ? 1 : 0] = '\0';
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Syncs and closes the file, keeping errno of the first failure.
static bool closesynced(savefile *file) {
    bool ok = fsync(file->fd) == 0;
    int firsterror = errno;
    if (close(file->fd) != 0 && ok) {
        ok = false;
        firsterror = errno;
    }
    file->fd = -1;
    errno = firsterror;
    return ok;
}

bool finishsave(savefile *file, char *why, size_t whysize) {
    bool replacing = file->targetpath[0] != '\0';
    if (!closesynced(file) || (replacing && rename(file->temppath, file->targetpath) != 0)) {
        failerrno(why, whysize);
        abandonsave(file);
        return false;
    }
    if (replacing)
        syncdirectory(file->targetpath);
    return true;
}

void abandonsave(savefile *file) {
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
    if (file->temppath[0] != '\0')
        unlink(file->temppath);
    file->temppath[0] = '\0';
}
