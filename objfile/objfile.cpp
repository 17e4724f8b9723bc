// The object file: sixteen object blocks, read whole and checked before any
// is painted (a refused file is never edited), saved whole through the
// atomic replace of savefile, and never over a file that another program has
// replaced or changed since it was loaded. The recovery copy follows the
// same rules, with the copy this editor last wrote as the file it may replace.
#include "objfile/objfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/history.h"
#include "objfile/objectformat.h"
#include "platform/graphics.h"
#include "platform/imageblock.h"
#include "screen/screen.h"

constexpr int lastpixel = objectside - 1;
constexpr const char *rescueprefix = "spritedit-rescue";
constexpr const char *conflictsuffix = ".conflict-";
constexpr const char *conflictdate = "%Y%m%d-%H%M%S";
constexpr const char *fileshrank = "file shrank while read";
constexpr const char *notacopy = "not a recovery copy; move it away to start without it";
// Room for a reason that names a file or two.
constexpr size_t reasonsize = 2 * PATH_MAX + 512;
// A recovery copy is its user's alone; one without its write permission is
// older than the edits, which a later copy could not hold.
constexpr mode_t copymode = 0600, oldercopymode = 0400;

static bool refuse(char *message, size_t messagesize, const char *file, const char *why) {
    snprintf(message, messagesize, "%s: %s", file, why);
    return false;
}

// Paints the frames from the sixteen checked blocks of data.
static void paintobjects(const byte *data) {
    unsigned size = imagesize(0, 0, lastpixel, lastpixel);
    for (byte objnum = 0; objnum < objectcount; objnum++)
        putimage(objectleft(objnum), objecttop(objnum), data + objnum * objectblocksize, COPY_PUT,
                 size);
}

// The capture leaves the trailing bytes 00 00.
void captureobjects(byte *data) {
    std::fill(data, data + objectfilesize, 0);
    for (byte objnum = 0; objnum < objectcount; objnum++) {
        int left = objectleft(objnum), top = objecttop(objnum);
        getimage(left, top, left + lastpixel, top + lastpixel, data + objnum * objectblocksize);
    }
}

// Replaces the file path leads to with data, under rules and, unless lock is
// nullptr, while the lock still holds; notkept says what of the old file's
// attributes the new file could not take.
static bool replacewith(const char *path, const saverules &rules, filelock *lock, const byte *data,
                        size_t size, char *notkept, char *why, size_t whysize) {
    savefile save;
    if (beginreplace(path, rules, &save, why, whysize) &&
        (lock == nullptr || keeplock(lock, why, whysize)) &&
        writesave(&save, data, size, why, whysize) && finishsave(&save, why, whysize)) {
        snprintf(notkept, sizeof save.notkept, "%s", save.notkept);
        return true;
    }
    abandonsave(&save);
    return false;
}

// Reads the objects from fd, a regular file, and what it is: identity from
// the descriptor read and the hash of the bytes read.
static bool readobjects(int fd, byte *data, fileidentity *identity, char *why, size_t whysize) {
    struct stat status;
    if (fstat(fd, &status) != 0)
        return failerrno(why, whysize);
    if (!checkobjectfilesize(status.st_size, why, whysize) ||
        !readall(fd, data, objectfilesize, 0, fileshrank, why, whysize) ||
        !checkobjectdata(data, objectfilesize, why, whysize))
        return false;
    identity->exists = identity->writable = true;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    identity->size = status.st_size;
    identity->contenthash = hashbytes(hashstart, data, objectfilesize);
    return true;
}

// Reads the object file at path (the file reached), through heldfd when the
// lock holds it open. A missing file reads as a first run's: *exists false.
static bool readobjectfile(const char *path, int heldfd, byte *data, fileidentity *identity,
                           char *why, size_t whysize) {
    long long size = 0;
    int fd = heldfd >= 0 ? heldfd : openobjectfile(path, &size, why, whysize);
    if (fd < 0)
        return errno == ENOENT;
    bool read = readobjects(fd, data, identity, why, whysize);
    if (fd != heldfd)
        close(fd);
    return read;
}

bool loadobjects(char *message, size_t messagesize) {
    char why[reasonsize];
    byte data[objectfilesize];
    fileidentity identity{};
    if (!readobjectfile(objectfilename, -1, data, &identity, why, sizeof why))
        return refuse(message, messagesize, objectfilename, why);
    if (identity.exists)
        paintobjects(data);
    return true;
}

// The recovery copy's last line, for the object file as it was when loaded:
// its content decides, not its inode or time, which a copy to another disk
// and back, or an unplugged stick, changes.
static int recoveryline(const objectfile *file, char *line, size_t linesize) {
    return snprintf(line, linesize, "%s%s: exists %d size %lld contents %016llx\n", recoverymark,
                    nameof(file->lock.target), file->loaded.exists ? 1 : 0, file->loaded.size,
                    file->loaded.contenthash);
}

// In a sticky, world-writable directory anyone may leave a file: a recovery
// copy there is trusted only from its user or the directory's owner, as the
// kernel trusts symbolic links.
static bool trustedthere(const objectfile *file, const struct stat &copy, char *why,
                         size_t whysize) {
    char dir[PATH_MAX];
    struct stat status;
    directoryof(file->recovery, dir);
    if (stat(dir, &status) != 0)
        return failerrno(why, whysize);
    return mayfollowlink(status.st_mode, status.st_uid, copy.st_uid, geteuid()) ||
           failwhy("another user's file in a sticky, world-writable directory; not trusted "
                   "(remove it, or ask its owner to)",
                   why, whysize);
}

// Reads the recovery copy: its blocks into data, its line into line, and
// what it is into file->copy. False, with why, for a file that is not one;
// true with file->copy.exists false when there is none.
static bool readrecovery(objectfile *file, byte *data, char *line, char *why, size_t whysize) {
    // A link here would be someone else's doing: the editor writes a file.
    int fd = open(file->recovery, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || failerrno(why, whysize);
    struct stat status;
    bool valid = fstat(fd, &status) == 0 || failerrno(why, whysize);
    size_t length = valid ? size_t(status.st_size - objectfilesize) : 0;
    valid = valid && ((S_ISREG(status.st_mode) && status.st_size > objectfilesize &&
                       length < recoverylinesize) ||
                      failwhy(notacopy, why, whysize));
    valid = valid && trustedthere(file, status, why, whysize) &&
            readall(fd, data, objectfilesize, 0, fileshrank, why, whysize);
    valid = valid && pread(fd, line, length, objectfilesize) == ssize_t(length);
    valid = valid && ((isrecoveryline(reinterpret_cast<byte *>(line), length) &&
                       checkobjectdata(data, objectfilesize, why, whysize)) ||
                      failwhy(notacopy, why, whysize));
    close(fd);
    if (!valid)
        return false;
    line[length] = '\0';
    file->copy = fileidentity{};
    file->copy.exists = true;
    file->copy.device = status.st_dev;
    file->copy.inode = status.st_ino;
    file->copy.size = status.st_size;
    file->copy.contenthash = hashbytes(hashbytes(hashstart, data, objectfilesize), line, length);
    file->copy.writable = (status.st_mode & S_IWUSR) != 0;
    return true;
}

// Keeps the object file's content, which differs from what the recovery copy
// was made from, as a state of the file's history (into kept, its path); where
// the history cannot take it, as NAME.conflict-DATE beside the file.
static bool keepothercontent(const objectfile *file, const byte *data, char *kept, char *why,
                             size_t whysize) {
    time_t now = time(nullptr);
    if (historypathof(file->named, kept, why, whysize) &&
        recordhistory(file->named, data, (long long)now, why, whysize))
        return true;
    char date[32];
    strftime(date, sizeof date, conflictdate, localtime(&now));
    if (snprintf(kept, PATH_MAX, "%s%s%s", file->lock.target, conflictsuffix, date) >= PATH_MAX)
        return failwhy("path too long", why, whysize);
    fileidentity none{};
    char notkept[256];
    return replacewith(kept, saverules{&none, -1, false}, nullptr, data, objectfilesize, notkept,
                       why, whysize);
}

// Shows the recovered edits, and says so in message; when the object file
// no longer holds what the copy was made from, its content is kept too.
static bool recoveredits(objectfile *file, const byte *filedata, const byte *copydata,
                         const char *line, char *message, size_t messagesize) {
    char expected[recoverylinesize], why[reasonsize], kept[PATH_MAX];
    recoveryline(file, expected, sizeof expected);
    const char *older = file->copy.writable ? ""
                                            : " (older than the last edits made: "
                                              "a later copy could not be written)";
    const char *copy = file->recovery;
    if (strcmp(line, expected) == 0 || !file->loaded.exists)
        snprintf(message, messagesize, "recovered unsaved edits from %s%s; Escape saves them to %s",
                 copy, older, file->named);
    else if (keepothercontent(file, filedata, kept, why, sizeof why))
        snprintf(message, messagesize,
                 "%s changed after the recovery copy was made; showing the recovered edits from "
                 "%s%s, and its other content is kept in %s",
                 file->named, copy, older, kept);
    else
        return refuse(message, messagesize, file->named, why);
    paintobjects(copydata);
    file->recovered = true;
    return true;
}

// Reads the object file and its recovery copy, and paints what the editor
// starts with.
static bool loadfiles(objectfile *file, char *message, size_t messagesize) {
    char why[reasonsize], line[recoverylinesize], target[PATH_MAX];
    byte data[objectfilesize], copydata[objectfilesize];
    fileidentity named;
    if (!identifyfile(file->named, true, file->lock.filefd, target, &named, why, sizeof why) ||
        !readobjectfile(file->lock.target, file->lock.filefd, data, &file->loaded, why, sizeof why))
        return refuse(message, messagesize, file->named, why);
    file->loaded.link = named.link;
    if (!readrecovery(file, copydata, line, why, sizeof why))
        return refuse(message, messagesize, file->recovery, why);
    if (file->copy.exists)
        return recoveredits(file, data, copydata, line, message, messagesize);
    if (file->loaded.exists)
        paintobjects(data);
    return true;
}

bool openobjects(objectfile *file, const char *path, bool idlesavesfile, char *message,
                 size_t messagesize) {
    char why[reasonsize];
    *file = objectfile{};
    file->idlesavesfile = idlesavesfile;
    message[0] = '\0';
    if (strlen(path) >= PATH_MAX)
        return refuse(message, messagesize, path, "path too long");
    strcpy(file->named, path);
    if (!lockfile(path, &file->lock, why, sizeof why))
        return refuse(message, messagesize, path, why);
    if (!companionpath(file->lock.target, recoverysuffix, file->recovery) ||
        !loadfiles(file, message, messagesize)) {
        if (message[0] == '\0')
            refuse(message, messagesize, path, "path too long");
        unlockfile(&file->lock);
        return false;
    }
    return true;
}

// Writes the objects to a rescue file in $TMPDIR, else /tmp, else the home
// directory: any failure in one, a full disk included, moves on to the next.
// Its path in rescuepath; else why says what failed where.
static bool rescueobjects(const byte *data, const char *name, char *rescuepath, char *why,
                          size_t whysize) {
    const char *const dirs[] = {getenv("TMPDIR"), "/tmp", getenv("HOME")};
    size_t used = 0;
    why[0] = '\0';
    for (const char *dir : dirs) {
        char failure[reasonsize];
        if (dir == nullptr || dir[0] == '\0')
            continue;
        if (writerescue(dir, rescueprefix, name, data, objectfilesize, rescuepath, failure,
                        sizeof failure))
            return true;
        int length =
            snprintf(why + used, whysize - used, "%s%s: %s", used ? "; " : "", dir, failure);
        used = std::min(whysize - 1, used + size_t(length));
    }
    return false;
}

// The message of a save that failed for why, after the rescue.
static bool rescuewith(const byte *data, const char *named, const char *why, char *message,
                       size_t messagesize) {
    char rescuepath[PATH_MAX], rescuewhy[reasonsize];
    if (rescueobjects(data, nameof(named), rescuepath, rescuewhy, sizeof rescuewhy))
        snprintf(message, messagesize, "cannot save %s: %s; your objects are in %s", named, why,
                 rescuepath);
    else
        snprintf(message, messagesize,
                 "cannot save %s: %s; no rescue file could be written either: %s", named, why,
                 rescuewhy);
    return false;
}

bool saveobjects(char *message, size_t messagesize) {
    char why[reasonsize], notkept[256];
    byte data[objectfilesize];
    captureobjects(data);
    saverules any{nullptr, -1, true};
    return replacewith(objectfilename, any, nullptr, data, objectfilesize, notkept, why,
                       sizeof why) ||
           rescuewith(data, objectfilename, why, message, messagesize);
}

// Replaces the editor's file with data, when the lock still holds and the
// file is still what was loaded; what was written is then what is loaded.
static bool replaceobjects(objectfile *file, const byte *data, char *notkept, char *why,
                           size_t whysize) {
    saverules rules{&file->loaded, file->lock.filefd, true};
    char target[PATH_MAX];
    if (!replacewith(file->named, rules, &file->lock, data, objectfilesize, notkept, why, whysize))
        return false;
    relockfile(&file->lock);
    fileidentity now;
    if (identifyfile(file->named, true, file->lock.filefd, target, &now, why, whysize))
        file->loaded = now;
    removeleftovers(file->lock.target);
    return true;
}

// Removes the recovery copy, when it is still the one this editor wrote.
static void removerecovery(objectfile *file) {
    char target[PATH_MAX], why[reasonsize];
    fileidentity now;
    if (identifyfile(file->recovery, false, -1, target, &now, why, sizeof why) &&
        replaceproblem(&file->copy, now) == nullptr)
        unlink(file->recovery);
    removeleftovers(file->recovery);
    file->copy = fileidentity{};
}

bool saveobjects(objectfile *file, char *message, size_t messagesize) {
    char why[reasonsize], notkept[256];
    byte data[objectfilesize];
    captureobjects(data);
    message[0] = '\0';
    if (!replaceobjects(file, data, notkept, why, sizeof why))
        return rescuewith(data, file->named, why, message, messagesize);
    removerecovery(file);
    if (notkept[0] != '\0')
        snprintf(message, messagesize, "saved %s, but this file system did not keep its %s",
                 file->named, notkept);
    return true;
}

// Gives the recovery copy mode, when it is still the one this editor wrote or
// read: without its write permission it is marked older than the edits.
static void markcopy(objectfile *file, mode_t mode) {
    char target[PATH_MAX], why[reasonsize];
    fileidentity now;
    if (file->copy.exists &&
        identifyfile(file->recovery, false, -1, target, &now, why, sizeof why) && now.exists &&
        now.inode == file->copy.inode && now.device == file->copy.device &&
        chmod(file->recovery, mode) == 0)
        file->copy.writable = mode == copymode;
}

// Writes the recovery copy afresh: the objects, then the line.
static bool writerecovery(objectfile *file, const byte *data, char *why, size_t whysize) {
    byte copy[objectfilesize + recoverylinesize];
    std::copy(data, data + objectfilesize, copy);
    int length =
        recoveryline(file, reinterpret_cast<char *>(copy + objectfilesize), recoverylinesize);
    saverules rules{&file->copy, -1, false};
    char notkept[256], target[PATH_MAX];
    if (!file->copy.writable)
        markcopy(file, copymode);
    if (!replacewith(file->recovery, rules, &file->lock, copy, objectfilesize + size_t(length),
                     notkept, why, whysize))
        return false;
    return identifyfile(file->recovery, false, -1, target, &file->copy, why, whysize);
}

bool keepunsavededits(objectfile *file, char *message, size_t messagesize) {
    char why[reasonsize], notkept[256];
    byte data[objectfilesize];
    captureobjects(data);
    if (file->idlesavesfile) {
        // A browser tab closes without a save: the file itself is kept current.
        return replaceobjects(file, data, notkept, why, sizeof why) ||
               refuse(message, messagesize, file->named, why);
    }
    if (writerecovery(file, data, why, sizeof why))
        return true;
    markcopy(file, oldercopymode);
    snprintf(message, messagesize, "cannot keep the recovery copy %s: %s", file->recovery, why);
    return false;
}

void unlockobjects(objectfile *file) {
    unlockfile(&file->lock);
}
