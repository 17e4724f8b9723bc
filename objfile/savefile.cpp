// Safe replacement of a file, in four steps a reader can check: the policy
// allows it (replaceproblem), a temporary file beside it is written and
// synced, it is swapped into place (an atomic exchange, checked, where the
// file system has one), and the directory is synced.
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
#ifdef __linux__
#include <sys/xattr.h>
#endif

// The kernel gives up on a lookup after this many links; so does a save.
constexpr int maxlinks = 40;
// A temporary file is .NAME.tmp-XXXXXX beside the file NAME it replaces, so
// that a later save can tell the leftovers of killed saves by their name.
constexpr const char *tempsuffix = ".tmp-";
constexpr const char *tempunique = "XXXXXX";
constexpr size_t tempuniquelength = 6;
constexpr mode_t newfilemode = 0666; // before the umask
// Files larger than this are told apart by size and inode alone.
constexpr long long hashedsize = 1 << 20;
constexpr unsigned long long hashprime = 1099511628211ull;

bool failwhy(const char *what, char *why, size_t whysize) {
    snprintf(why, whysize, "%s", what);
    return false;
}

bool failerrno(char *why, size_t whysize) {
    return failwhy(strerror(errno), why, whysize);
}

static bool copypath(char *dest, const char *src, char *why, size_t whysize) {
    if (strlen(src) >= PATH_MAX)
        return failwhy("path too long", why, whysize);
    strcpy(dest, src);
    return true;
}

const char *nameof(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

void directoryof(const char *path, char *dir) {
    strcpy(dir, path);
    char *slash = strrchr(dir, '/');
    if (slash == nullptr)
        strcpy(dir, ".");
    else
        slash[slash == dir ? 1 : 0] = '\0';
}

bool companionpath(const char *target, const char *suffix, char *name) {
    const char *base = nameof(target);
    return snprintf(name, PATH_MAX, "%.*s%s%s%s", int(base - target), target,
                    base[0] == '.' ? "" : ".", base, suffix) < PATH_MAX;
}

unsigned long long hashbytes(unsigned long long hash, const void *data, size_t size) {
    const unsigned char *byte = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ byte[i]) * hashprime;
    return hash;
}

bool mayfollowlink(unsigned dirmode, unsigned dirowner, unsigned linkowner, unsigned saver) {
    bool shared = (dirmode & S_ISVTX) && (dirmode & S_IWOTH);
    return !shared || linkowner == saver || linkowner == dirowner;
}

const char *replaceproblem(const fileidentity *expected, const fileidentity &now) {
    if (now.directory)
        return strerror(EISDIR);
    if (now.exists && !now.writable)
        return strerror(EACCES);
    if (expected == nullptr)
        return nullptr;
    if (now.link != 0 && now.link != expected->link)
        return "a symbolic link was put in its place after it was loaded";
    if (!now.exists)
        return nullptr;
    if (!expected->exists)
        return "another program created it after it was found missing";
    if (now.device != expected->device || now.inode != expected->inode)
        return "another program replaced it after it was loaded";
    if (now.size != expected->size || now.contenthash != expected->contenthash)
        return "another program changed it after it was loaded";
    return nullptr;
}

// Whether the link at linkpath may be followed, as the kernel would.
static bool mayfollow(const char *linkpath, const struct stat &link, char *why, size_t whysize) {
    char dir[PATH_MAX];
    directoryof(linkpath, dir);
    struct stat status;
    if (stat(dir, &status) != 0)
        return failerrno(why, whysize);
    if (mayfollowlink(status.st_mode, status.st_uid, link.st_uid, geteuid()))
        return true;
    snprintf(why, whysize,
             "%s is another user's symbolic link in a sticky, world-writable directory; "
             "not followed (remove it, or ask its owner to)",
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
        return failwhy("path too long", why, whysize);
    strcpy(path, next);
    return true;
}

// Whether target names a file rather than a directory by its spelling.
static bool namesfile(const char *target, char *why, size_t whysize) {
    const char *base = nameof(target);
    if (base[0] != '\0' && strcmp(base, ".") != 0 && strcmp(base, "..") != 0)
        return true;
    errno = EISDIR;
    return failerrno(why, whysize);
}

bool resolvepath(const char *path, char *target, unsigned long long *link, char *why,
                 size_t whysize) {
    *link = 0;
    if (!copypath(target, path, why, whysize))
        return false;
    for (int followed = 0;; followed++) {
        struct stat status;
        if (lstat(target, &status) != 0) {
            return errno == ENOENT ? namesfile(target, why, whysize) : failerrno(why, whysize);
        }
        if (!S_ISLNK(status.st_mode))
            return namesfile(target, why, whysize);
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

// Hashes the bytes of fd from its start; false when reading fails.
static bool hashdescriptor(int fd, unsigned long long *hash) {
    unsigned char chunk[4096];
    *hash = hashstart;
    for (off_t offset = 0;;) {
        ssize_t got = pread(fd, chunk, sizeof chunk, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        *hash = hashbytes(*hash, chunk, size_t(got));
        offset += got;
    }
}

// The hash of the regular file at path, read through heldfd when it is
// that file; 0 for a file too large to hash.
static bool hashfile(const char *path, const struct stat &status, int heldfd,
                     unsigned long long *hash) {
    *hash = 0;
    if (status.st_size > hashedsize)
        return true;
    struct stat held;
    if (heldfd >= 0 && fstat(heldfd, &held) == 0 && held.st_dev == status.st_dev &&
        held.st_ino == status.st_ino)
        return hashdescriptor(heldfd, hash);
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES; // an unreadable file is told apart by its inode
    bool hashed = hashdescriptor(fd, hash);
    close(fd);
    return hashed;
}

bool identifyfile(const char *path, bool followlinks, int heldfd, char *target,
                  fileidentity *identity, char *why, size_t whysize) {
    *identity = fileidentity{};
    if (followlinks && !resolvepath(path, target, &identity->link, why, whysize))
        return false;
    if (!followlinks && !copypath(target, path, why, whysize))
        return false;
    struct stat status;
    if (lstat(target, &status) != 0)
        return errno == ENOENT || failerrno(why, whysize);
    identity->exists = true;
    identity->directory = S_ISDIR(status.st_mode);
    // A rename would replace a file that a write could not change; root may
    // write any file, and so replaces any.
    identity->writable = !S_ISREG(status.st_mode) || access(target, W_OK) == 0;
    if (S_ISLNK(status.st_mode))
        identity->link = status.st_ino;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    identity->size = status.st_size;
    if (S_ISREG(status.st_mode) && !hashfile(target, status, heldfd, &identity->contenthash))
        return failerrno(why, whysize);
    return true;
}

// Errors that say a file system cannot keep an attribute, not that the save failed.
static bool unsupported(int error) {
    return error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

static void notekept(savefile *file, const char *what) {
    size_t used = strlen(file->notkept);
    snprintf(file->notkept + used, sizeof file->notkept - used, "%s%s", used ? ", " : "", what);
}

#ifdef __linux__
// An access ACL: a 4-byte version, then 8-byte entries of tag, permissions, id.
constexpr const char *accessaclname = "system.posix_acl_access";
constexpr size_t aclheadersize = 4, aclentrysize = 8;
constexpr unsigned aclgroupobject = 0x04;
constexpr size_t attributelistsize = 4096, attributevaluesize = 4096;

// The group permissions an access ACL gives its owning group, or -1.
static int aclgroupbits(const unsigned char *acl, ssize_t size) {
    for (ssize_t at = aclheadersize; at + ssize_t(aclentrysize) <= size; at += aclentrysize)
        if ((acl[at] | acl[at + 1] << 8) == aclgroupobject)
            return (acl[at + 2] | acl[at + 3] << 8) & 07;
    return -1;
}

// Copies every extended attribute of target (ACLs included) onto fd. One the
// new file cannot take is noted; an ACL not taken narrows the group's bits,
// which were its mask, to the owning group's own.
static void copyattributes(savefile *file, const char *target, mode_t mode) {
    char names[attributelistsize];
    unsigned char value[attributevaluesize];
    ssize_t length = llistxattr(target, names, sizeof names);
    if (length < 0 && !unsupported(errno) && errno != ENOTSUP)
        notekept(file, "extended attributes");
    for (ssize_t at = 0; at < length; at += ssize_t(strlen(names + at)) + 1) {
        const char *name = names + at;
        ssize_t size = lgetxattr(target, name, value, sizeof value);
        if (size >= 0 && fsetxattr(file->fd, name, value, size_t(size), 0) == 0)
            continue;
        notekept(file, name);
        int group = size >= 0 && strcmp(name, accessaclname) == 0 ? aclgroupbits(value, size) : -1;
        if (group >= 0)
            fchmod(file->fd, (mode & ~mode_t(070)) | mode_t(group << 3));
    }
}
#else
static void copyattributes(savefile *, const char *, mode_t) {}
#endif

// Gives the new file the old one's owner, group, permission bits and
// extended attributes, where the saver and the file system may; a new file
// gets the usual bits.
static bool takeoldattributes(savefile *file, char *why, size_t whysize) {
    struct stat old;
    if (stat(file->targetpath, &old) != 0) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(file->fd, newfilemode & ~mask) == 0 || failerrno(why, whysize);
    }
    // Only root may give a file away, and a file saved by its owner keeps it anyway.
    if (fchown(file->fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
        if (!unsupported(errno))
            return failerrno(why, whysize);
        notekept(file, "owner");
    }
    if (fchmod(file->fd, old.st_mode & 07777) != 0) {
        if (!unsupported(errno))
            return failerrno(why, whysize);
        notekept(file, "permissions");
    }
    copyattributes(file, file->targetpath, old.st_mode & 07777);
    return true;
}

static void clearsave(savefile *file) {
    file->fd = -1;
    file->namedpath[0] = file->targetpath[0] = file->temppath[0] = file->notkept[0] = '\0';
    file->rules = saverules{nullptr, -1, true};
    file->expected = fileidentity{};
}

// What the save's path leads to now; false when its links no longer lead
// where they did when the save began.
static bool identifynow(const savefile *file, fileidentity *now, char *why, size_t whysize) {
    char target[PATH_MAX];
    if (!identifyfile(file->namedpath, file->rules.followlinks, file->rules.heldfd, target, now,
                      why, whysize))
        return false;
    return strcmp(target, file->targetpath) == 0 ||
           failwhy("its symbolic links changed while it was being saved", why, whysize);
}

// The policy, for what is at the save's path now.
static bool mayreplace(const savefile *file, const fileidentity &now, char *why, size_t whysize) {
    const char *problem = replaceproblem(file->rules.expected, now);
    return problem == nullptr || failwhy(problem, why, whysize);
}

static bool opentemp(savefile *file, char *why, size_t whysize) {
    if (!companionpath(file->targetpath, tempsuffix, file->temppath) ||
        strlen(file->temppath) + tempuniquelength >= PATH_MAX) {
        file->temppath[0] = '\0';
        return failwhy("path too long", why, whysize);
    }
    strcat(file->temppath, tempunique);
    // mkstemp's 0600 is what a private file needs.
    file->fd = mkostemp(file->temppath, O_CLOEXEC);
    if (file->fd >= 0)
        return true;
    file->temppath[0] = '\0';
    return failerrno(why, whysize);
}

bool beginreplace(const char *path, const saverules &rules, savefile *file, char *why,
                  size_t whysize) {
    clearsave(file);
    file->rules = rules;
    if (rules.expected != nullptr) {
        file->expected = *rules.expected;
        file->rules.expected = &file->expected;
    }
    fileidentity now;
    if (!copypath(file->namedpath, path, why, whysize) ||
        !identifyfile(path, rules.followlinks, rules.heldfd, file->targetpath, &now, why,
                      whysize) ||
        !mayreplace(file, now, why, whysize) || !opentemp(file, why, whysize))
        return false;
    if (rules.followlinks && !takeoldattributes(file, why, whysize)) {
        abandonsave(file);
        return false;
    }
    return true;
}

bool beginsave(const char *path, savefile *file, char *why, size_t whysize) {
    return beginreplace(path, saverules{nullptr, -1, true}, file, why, whysize);
}

bool writeall(int fd, const void *data, size_t size, char *why, size_t whysize) {
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t written = write(fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return failerrno(why, whysize);
        next += written;
        size -= size_t(written);
    }
    return true;
}

bool readall(int fd, void *data, size_t size, long long offset, const char *shrank, char *why,
             size_t whysize) {
    char *next = static_cast<char *>(data);
    for (size_t done = 0; done < size;) {
        ssize_t got = pread(fd, next + done, size - done, off_t(offset + (long long)done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failerrno(why, whysize);
        if (got == 0)
            return failwhy(shrank, why, whysize);
        done += size_t(got);
    }
    return true;
}

bool writesave(savefile *file, const void *data, size_t size, char *why, size_t whysize) {
    return writeall(file->fd, data, size, why, whysize);
}

// Swaps the names from and to atomically: 0, or -1 with errno (EINVAL or
// ENOSYS where the file system or kernel cannot).
static int exchangenames(const char *from, const char *to) {
#ifdef RENAME_EXCHANGE
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
#else
    (void)from, (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// Renames from to to only when nothing is there, as exchangenames answers.
static int renamenew(const char *from, const char *to) {
#ifdef RENAME_NOREPLACE
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from, (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// After an exchange the old file is at the temporary name: if it was not one
// the policy allows replacing, the exchange is undone.
static bool checkcameout(savefile *file, char *why, size_t whysize) {
    fileidentity cameout;
    char path[PATH_MAX];
    bool allowed =
        identifyfile(file->temppath, false, file->rules.heldfd, path, &cameout, why, whysize) &&
        mayreplace(file, cameout, why, whysize);
    if (!allowed) {
        exchangenames(file->temppath, file->targetpath);
        return false;
    }
    unlink(file->temppath);
    return true;
}

// Puts the synced temporary file in the target's place, checking as late as
// the file system allows that the policy still holds.
static bool swapintoplace(savefile *file, char *why, size_t whysize) {
    fileidentity now;
    if (!identifynow(file, &now, why, whysize))
        return false;
    if (now.exists && exchangenames(file->temppath, file->targetpath) == 0)
        return checkcameout(file, why, whysize);
    if (!now.exists && renamenew(file->temppath, file->targetpath) == 0)
        return true;
    if (errno == EEXIST)
        return failwhy("another program created it while it was being saved", why, whysize);
    if (errno != EINVAL && errno != ENOSYS)
        return failerrno(why, whysize);
    // No atomic exchange here: the last check is as close to the rename as it can be.
    return mayreplace(file, now, why, whysize) &&
           (rename(file->temppath, file->targetpath) == 0 || failerrno(why, whysize));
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

// Syncs and closes fd, keeping errno of the first failure.
static bool closesynced(int fd) {
    bool ok = fsync(fd) == 0;
    int firsterror = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        firsterror = errno;
    }
    errno = firsterror;
    return ok;
}

bool finishsave(savefile *file, char *why, size_t whysize) {
    bool synced = closesynced(file->fd) || failerrno(why, whysize);
    file->fd = -1;
    if (!synced || !swapintoplace(file, why, whysize)) {
        abandonsave(file);
        return false;
    }
    syncdirectory(file->targetpath);
    file->temppath[0] = '\0'; // it is the target now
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

bool writerescue(const char *dir, const char *prefix, const char *suffix, const void *data,
                 size_t size, char *path, char *why, size_t whysize) {
    int suffixlength = int(strlen(suffix)) + 1;
    if (snprintf(path, PATH_MAX, "%s/%s-%s-%s", dir, prefix, tempunique, suffix) >= PATH_MAX)
        return failwhy("path too long", why, whysize);
    int fd = mkostemps(path, suffixlength, O_CLOEXEC);
    if (fd < 0)
        return failerrno(why, whysize);
    bool written = writeall(fd, data, size, why, whysize);
    if (!closesynced(fd) && written)
        written = failerrno(why, whysize);
    if (!written)
        unlink(path);
    return written;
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

void removeleftovers(const char *target) {
    char dir[PATH_MAX], prefix[PATH_MAX];
    if (!companionpath(nameof(target), tempsuffix, prefix))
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
