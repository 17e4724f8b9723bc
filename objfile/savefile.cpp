// Safe replacement of a file: write a temporary file beside it, sync it, and
// rename it into place, so a failure at any step leaves the old file whole.
// The checks that decide whether the old file may be replaced at all run
// once before writing and again just before the rename.
#include "objfile/savefile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The kernel gives up on a lookup after this many links; so does a save.
constexpr int maxlinks = 40;
// A temporary file is .NAME.tmp-XXXXXX beside the file NAME it replaces, so
// that a later save can tell the leftovers of killed saves by their name.
constexpr const char *tempmarker = ".tmp-";
constexpr const char *tempunique = "XXXXXX";
constexpr size_t tempuniquelength = 6;
constexpr const char *rescuesuffix = ".DAT";
constexpr mode_t newfilemode = 0666; // before the umask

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

static const char *nameof(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// The directory part of path (both PATH_MAX), "." when it has none.
static void directoryof(const char *path, char *dir) {
    strcpy(dir, path);
    char *slash = strrchr(dir, '/');
    if (slash == nullptr)
        strcpy(dir, ".");
    else
        slash[slash == dir ? 1 : 0] = '\0';
}

// The kernel's protected-symlinks rule: in a sticky, world-writable directory
// such as /tmp a link is followed only when it belongs to the follower or to
// the directory's owner, so that another user cannot aim a save at your files.
static bool mayfollow(const char *linkpath, const struct stat &link, char *why, size_t whysize) {
    char dir[PATH_MAX];
    directoryof(linkpath, dir);
    struct stat status;
    if (stat(dir, &status) != 0)
        return failerrno(why, whysize);
    bool shared = (status.st_mode & S_ISVTX) && (status.st_mode & S_IWOTH);
    if (!shared || link.st_uid == geteuid() || link.st_uid == status.st_uid)
        return true;
    snprintf(why, whysize,
             "%s is another user's symbolic link in a sticky, world-writable directory; "
             "not followed",
             linkpath);
    return false;
}

// Replaces the link path (PATH_MAX) with what it points to; a relative link
// is relative to its own directory.
static bool followlink(char *path, char *why, size_t whysize) {
    char text[PATH_MAX], next[PATH_MAX];
    ssize_t length = readlink(path, text, sizeof text - 1);
    if (length < 0)
        return failerrno(why, whysize);
    text[length] = '\0';
    int dirlength = text[0] == '/' ? 0 : int(nameof(path) - path);
    if (snprintf(next, sizeof next, "%.*s%s", dirlength, path, text) >= PATH_MAX)
        return fail("path too long", why, whysize);
    strcpy(path, next);
    return true;
}

bool resolvepath(const char *path, char *target, unsigned long long *link, char *why,
                 size_t whysize) {
    *link = 0;
    if (!copypath(target, path, why, whysize))
        return false;
    for (int followed = 0;; followed++) {
        struct stat status;
        if (lstat(target, &status) != 0)
            return errno == ENOENT || failerrno(why, whysize);
        if (!S_ISLNK(status.st_mode))
            return true;
        if (followed == 0)
            *link = status.st_ino;
        if (followed == maxlinks) {
            errno = ELOOP;
            return failerrno(why, whysize);
        }
        if (!mayfollow(target, status, why, whysize) || !followlink(target, why, whysize))
            return false;
    }
}

// FNV-1a of the contents of a small regular file; 0 for others. A change
// within one tick of the clock that stamps files keeps its timestamp.
static unsigned long long hashcontents(const char *path, const struct stat &status) {
    constexpr unsigned long long offsetbasis = 14695981039346656037ull, prime = 1099511628211ull;
    constexpr long long hashedsize = 65536;
    int fd = -1;
    if (S_ISREG(status.st_mode) && status.st_size <= hashedsize)
        fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned long long hash = offsetbasis;
    unsigned char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        for (ssize_t i = 0; i < got; i++)
            hash = (hash ^ chunk[i]) * prime;
    close(fd);
    return hash;
}

bool identifyfile(const char *path, char *target, fileidentity *identity, char *why,
                  size_t whysize) {
    *identity = fileidentity{};
    if (!resolvepath(path, target, &identity->link, why, whysize))
        return false;
    struct stat status;
    if (lstat(target, &status) != 0)
        return errno == ENOENT || failerrno(why, whysize);
    identity->exists = true;
    identity->inode = status.st_ino;
    identity->size = status.st_size;
    identity->modifiedsec = status.st_mtim.tv_sec;
    identity->modifiednsec = status.st_mtim.tv_nsec;
    identity->contenthash = hashcontents(target, status);
    return true;
}

// Why path no longer leads to the file loaded describes, or nullptr. A file
// that has gone leaves nothing to overwrite.
static const char *changedsince(const fileidentity &loaded, const fileidentity &now) {
    if (now.link != 0 && now.link != loaded.link)
        return "a symbolic link was put in its place after it was loaded";
    if (!now.exists)
        return nullptr;
    if (!loaded.exists)
        return "another program created it after it was found missing";
    if (now.inode != loaded.inode)
        return "another program replaced it after it was loaded";
    if (now.size != loaded.size || now.modifiedsec != loaded.modifiedsec ||
        now.modifiednsec != loaded.modifiednsec || now.contenthash != loaded.contenthash)
        return "another program changed it after it was loaded";
    return nullptr;
}

// Whether the save may (still) replace its target: not a directory, not a
// file its user may not write, and when asked still the file that was loaded.
static bool checktarget(const savefile *file, char *why, size_t whysize) {
    struct stat status;
    if (lstat(file->targetpath, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return failerrno(why, whysize);
        }
        // A rename would replace a file that a write could not change; root
        // may write any file, and so replaces any.
        if (S_ISREG(status.st_mode) && access(file->targetpath, W_OK) != 0)
            return failerrno(why, whysize);
    }
    if (!file->checkloaded)
        return true;
    fileidentity now;
    char target[PATH_MAX];
    if (!identifyfile(file->namedpath, target, &now, why, whysize))
        return false;
    const char *change = changedsince(file->loaded, now);
    if (change == nullptr && strcmp(target, file->targetpath) != 0)
        change = "its symbolic links changed while it was being saved";
    return change == nullptr || fail(change, why, whysize);
}

// Gives the new file the old one's permission bits and, where the saver may,
// its owner and group; a new file gets the usual bits.
static bool takeoldattributes(int fd, const char *target, char *why, size_t whysize) {
    struct stat old;
    if (stat(target, &old) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, newfilemode & ~mask) == 0 || failerrno(why, whysize);
    }
    // Only root may give a file away, and a file saved by its owner keeps it anyway.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        return failerrno(why, whysize);
    return fchmod(fd, old.st_mode & 07777) == 0 || failerrno(why, whysize);
}

// The start of the names of target's temporary files, .NAME.tmp- (PATH_MAX);
// a hidden NAME keeps its one dot.
static bool tempprefix(const char *target, char *prefix) {
    const char *name = nameof(target);
    return snprintf(prefix, PATH_MAX, "%.*s%s%s%s", int(name - target), target,
                    name[0] == '.' ? "" : ".", name, tempmarker) < PATH_MAX;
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

static void clearsave(savefile *file) {
    file->fd = -1;
    file->temppath[0] = '\0';
    file->targetpath[0] = '\0';
    file->namedpath[0] = '\0';
    file->checkloaded = false;
    file->loaded = fileidentity{};
}

// Creates the temporary file for replacing file->targetpath.
static bool starttemp(savefile *file, bool privatefile, char *why, size_t whysize) {
    char prefix[PATH_MAX];
    if (!tempprefix(file->targetpath, prefix) ||
        snprintf(file->temppath, PATH_MAX, "%s%s", prefix, tempunique) >= PATH_MAX) {
        file->temppath[0] = '\0';
        return fail("path too long", why, whysize);
    }
    if (!opentemp(file, 0, why, whysize))
        return false;
    // mkstemp's 0600 is what a private file needs.
    if (!privatefile && !takeoldattributes(file->fd, file->targetpath, why, whysize)) {
        abandonsave(file);
        return false;
    }
    return true;
}

static bool beginreplacing(const char *path, const fileidentity *loaded, savefile *file, char *why,
                           size_t whysize) {
    clearsave(file);
    unsigned long long link;
    if (!copypath(file->namedpath, path, why, whysize) ||
        !resolvepath(path, file->targetpath, &link, why, whysize))
        return false;
    file->checkloaded = loaded != nullptr;
    if (loaded != nullptr)
        file->loaded = *loaded;
    return checktarget(file, why, whysize) && starttemp(file, false, why, whysize);
}

bool beginsave(const char *path, savefile *file, char *why, size_t whysize) {
    return beginreplacing(path, nullptr, file, why, whysize);
}

bool beginsaveover(const char *path, const fileidentity *loaded, savefile *file, char *why,
                   size_t whysize) {
    return beginreplacing(path, loaded, file, why, whysize);
}

bool beginprivatesave(const char *path, savefile *file, char *why, size_t whysize) {
    clearsave(file);
    return copypath(file->namedpath, path, why, whysize) &&
           copypath(file->targetpath, path, why, whysize) && checktarget(file, why, whysize) &&
           starttemp(file, true, why, whysize);
}

// A rescue file is private to its user (mkstemp's 0600).
bool beginrescue(const char *dir, const char *prefix, savefile *file, char *why, size_t whysize) {
    clearsave(file);
    if (snprintf(file->temppath, PATH_MAX, "%s/%s-%s%s", dir, prefix, tempunique, rescuesuffix) >=
        PATH_MAX) {
        file->temppath[0] = '\0';
        return fail("path too long", why, whysize);
    }
    return opentemp(file, int(strlen(rescuesuffix)), why, whysize);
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
    directoryof(target, dir);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    bool done = closesynced(file) || failerrno(why, whysize);
    if (done && replacing)
        done = checktarget(file, why, whysize) &&
               (rename(file->temppath, file->targetpath) == 0 || failerrno(why, whysize));
    if (!done) {
        abandonsave(file);
        return false;
    }
    if (replacing) {
        syncdirectory(file->targetpath);
        file->temppath[0] = '\0'; // it is the target now
    }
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

// Whether name is prefix followed by exactly what mkstemp puts for XXXXXX.
static bool isleftover(const char *name, const char *prefix) {
    size_t length = strlen(prefix);
    if (strncmp(name, prefix, length) != 0 || strlen(name) != length + tempuniquelength)
        return false;
    for (const char *c = name + length; *c != '\0'; c++)
        if (!isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

static bool samedirectory(const char *path, const char *other) {
    char dir[PATH_MAX], otherdir[PATH_MAX];
    directoryof(path, dir);
    directoryof(other, otherdir);
    struct stat one, two;
    return stat(dir, &one) == 0 && stat(otherdir, &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino;
}

void removeleftovers(const char *path) {
    char target[PATH_MAX], why[PATH_MAX + 128], dir[PATH_MAX], prefix[PATH_MAX];
    unsigned long long link;
    if (!resolvepath(path, target, &link, why, sizeof why) || !samedirectory(path, target) ||
        !tempprefix(nameof(target), prefix))
        return;
    directoryof(target, dir);
    DIR *listing = opendir(dir);
    if (listing == nullptr)
        return;
    int dirfd = ::dirfd(listing);
    while (const dirent *entry = readdir(listing)) {
        struct stat status;
        if (isleftover(entry->d_name, prefix) &&
            fstatat(dirfd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
            unlinkat(dirfd, entry->d_name, 0);
    }
    closedir(listing);
}
