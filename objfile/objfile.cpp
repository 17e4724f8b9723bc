// OBJECTS.DAT: sixteen object blocks, moved between the file and the object
// frames one at a time through a block buffer. No block is painted before
// its header has been checked (a refused file is never edited), a save never empties the old file
// before the new one is complete, and it never overwrites a file that
// another program has replaced or changed since it was loaded.
#include "objfile/objfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/objectformat.h"
#include "platform/graphics.h"
#include "platform/imageblock.h"
#include "screen/screen.h"

constexpr int lastpixel = objectside - 1;
constexpr const char *rescueprefix = "spritedit-rescue";
// The block buffer of each file operation; a whole object block must fit.
constexpr size_t buffersize = 256;
static_assert(blocksize(objectside, objectside) <= buffersize, "an object block fits the buffer");
// Room for a reason that names a file.
constexpr size_t reasonsize = PATH_MAX + 512;
// The line that follows the blocks in a recovery copy.
constexpr const char *recoverymark = "spritedit recovery of OBJECTS.DAT:";
constexpr size_t recoverylinesize = 256;

static bool refuse(char *message, size_t messagesize, const char *file, const char *why) {
    snprintf(message, messagesize, "%s: %s", file, why);
    return false;
}

static bool readobjects(FILE *filevar, char *why, size_t whysize) {
    unsigned size = imagesize(0, 0, lastpixel, lastpixel);
    byte buffer[buffersize];
    for (byte objnum = 0; objnum < objectcount; objnum++) {
        if (fread(buffer, size, 1, filevar) != 1) {
            snprintf(why, whysize, "%s",
                     ferror(filevar) ? strerror(errno) : "file shrank while read");
            return false;
        }
        if (!checkobjectheader(buffer, objnum, why, whysize))
            return false;
        putimage(objectleft(objnum), objecttop(objnum), buffer, COPY_PUT, size);
    }
    return true;
}

static FILE *openstream(int fd, char *why, size_t whysize) {
    FILE *filevar = fdopen(fd, "rb");
    if (filevar == nullptr) {
        snprintf(why, whysize, "%s", strerror(errno));
        close(fd);
    }
    return filevar;
}

// Paints the frames from the object file at path (OBJECTS.DAT, or where its
// links lead); a missing file paints nothing.
static bool loadfrom(const char *path, char *message, size_t messagesize) {
    char why[reasonsize];
    long long size = 0;
    int fd = openobjectfile(path, &size, why, sizeof why);
    if (fd < 0) {
        // No file yet is the first run: every object starts as colour 0.
        return errno == ENOENT || refuse(message, messagesize, objectfilename, why);
    }
    FILE *filevar = openstream(fd, why, sizeof why);
    if (filevar == nullptr)
        return refuse(message, messagesize, objectfilename, why);
    bool loaded =
        checkobjectfilesize(size, why, sizeof why) && readobjects(filevar, why, sizeof why);
    fclose(filevar);
    return loaded || refuse(message, messagesize, objectfilename, why);
}

bool loadobjects(char *message, size_t messagesize) {
    return loadfrom(objectfilename, message, messagesize);
}

// The recovery copy's last line, for OBJECTS.DAT as it was when loaded.
static int recoveryline(const fileidentity &loaded, char *line, size_t linesize) {
    return snprintf(
        line, linesize,
        "%s exists %d link %llu inode %llu size %lld modified %lld.%09ld contents %016llx\n",
        recoverymark, loaded.exists ? 1 : 0, loaded.link, loaded.inode, loaded.size,
        loaded.modifiedsec, loaded.modifiednsec, loaded.contenthash);
}

// In a sticky, world-writable directory anyone may leave a file: a recovery
// copy there is trusted only from its user or the directory's owner, as the
// kernel trusts symbolic links.
static bool trustedthere(const struct stat &copy, char *why, size_t whysize) {
    struct stat dir;
    if (stat(".", &dir) != 0) {
        snprintf(why, whysize, "%s", strerror(errno));
        return false;
    }
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    if (!shared || copy.st_uid == geteuid() || copy.st_uid == dir.st_uid)
        return true;
    snprintf(why, whysize,
             "another user's file in a sticky, world-writable directory; not trusted");
    return false;
}

// Opens the recovery copy and checks what it is; *size is its size. -1 with
// errno ENOENT when there is none.
static int openrecovery(long long *size, char *why, size_t whysize) {
    // A link here would be someone else's doing: the editor writes a file.
    int fd = open(recoveryfilename, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        int error = errno;
        snprintf(why, whysize, "%s", strerror(error));
        if (fd >= 0)
            close(fd);
        errno = error;
        return -1;
    }
    bool fits = status.st_size > objectfilesize &&
                status.st_size < objectfilesize + (long long)recoverylinesize;
    if (!S_ISREG(status.st_mode) || !fits)
        snprintf(why, whysize, "not a recovery copy of %s", objectfilename);
    if (!S_ISREG(status.st_mode) || !fits || !trustedthere(status, why, whysize)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    *size = status.st_size;
    return fd;
}

// Reads the recovery copy's last line; false when it has none of ours.
static bool readrecoveryline(FILE *filevar, long long size, char *line, char *why, size_t whysize) {
    size_t length = size_t(size - objectfilesize);
    bool read = fseek(filevar, objectfilesize, SEEK_SET) == 0 &&
                fread(line, length, 1, filevar) == 1 && fseek(filevar, 0, SEEK_SET) == 0;
    line[read ? length : 0] = '\0';
    if (read && strncmp(line, recoverymark, strlen(recoverymark)) == 0 && line[length - 1] == '\n')
        return true;
    snprintf(why, whysize, "not a recovery copy of %s", objectfilename);
    return false;
}

// Paints the frames from the recovery copy, when there is one (*found); it
// must have been made from OBJECTS.DAT as it is now.
static bool recoverobjects(const fileidentity &now, bool *found, char *message,
                           size_t messagesize) {
    char why[reasonsize], line[recoverylinesize], expected[recoverylinesize];
    long long size = 0;
    int fd = openrecovery(&size, why, sizeof why);
    *found = fd >= 0 || errno != ENOENT;
    if (fd < 0)
        return !*found || refuse(message, messagesize, recoveryfilename, why);
    FILE *filevar = openstream(fd, why, sizeof why);
    if (filevar == nullptr)
        return refuse(message, messagesize, recoveryfilename, why);
    bool recovered = readrecoveryline(filevar, size, line, why, sizeof why);
    recoveryline(now, expected, sizeof expected);
    if (recovered && strcmp(line, expected) != 0) {
        fclose(filevar);
        // Which of the two holds what the user wants is not for the editor to guess.
        snprintf(message, messagesize,
                 "%s changed after the recovery copy %s was made; move one of them away and "
                 "start again",
                 objectfilename, recoveryfilename);
        return false;
    }
    recovered = recovered && readobjects(filevar, why, sizeof why);
    fclose(filevar);
    return recovered || refuse(message, messagesize, recoveryfilename, why);
}

bool openobjects(objectfile *file, char *message, size_t messagesize) {
    char why[reasonsize], target[PATH_MAX];
    file->recovered = false;
    file->loaded = fileidentity{};
    if (!lockfile(objectfilename, &file->lock, why, sizeof why))
        return refuse(message, messagesize, objectfilename, why);
    bool opened = identifyfile(objectfilename, target, &file->loaded, why, sizeof why) ||
                  refuse(message, messagesize, objectfilename, why);
    opened = opened && recoverobjects(file->loaded, &file->recovered, message, messagesize);
    opened = opened && (file->recovered || loadfrom(target, message, messagesize));
    if (!opened)
        unlockfile(&file->lock);
    return opened;
}

static bool writeobjects(savefile *file, char *why, size_t whysize) {
    unsigned size = imagesize(0, 0, lastpixel, lastpixel);
    byte buffer[buffersize] = {}; // the capture leaves the trailing bytes 00 00
    for (byte objnum = 0; objnum < objectcount; objnum++) {
        int left = objectleft(objnum), top = objecttop(objnum);
        getimage(left, top, left + lastpixel, top + lastpixel, buffer);
        if (!writesave(file, buffer, size, why, whysize))
            return false;
    }
    return true;
}

// Writes the objects to a new rescue file in dir; its path in rescuepath.
static bool rescuein(const char *dir, char *rescuepath, char *why, size_t whysize) {
    savefile file;
    bool rescued = beginrescue(dir, rescueprefix, &file, why, whysize) &&
                   writeobjects(&file, why, whysize) && finishsave(&file, why, whysize);
    if (!rescued) {
        abandonsave(&file);
        return false;
    }
    snprintf(rescuepath, PATH_MAX, "%s", file.temppath);
    return true;
}

// Writes the objects to a rescue file in $TMPDIR, else /tmp, else the home
// directory: any failure in one, a full disk included, moves on to the next.
// Its path in rescuepath; else why says what failed where.
static bool rescueobjects(char *rescuepath, char *why, size_t whysize) {
    const char *const dirs[] = {getenv("TMPDIR"), "/tmp", getenv("HOME")};
    size_t used = 0;
    why[0] = '\0';
    for (const char *dir : dirs) {
        char failure[reasonsize];
        if (dir == nullptr || dir[0] == '\0')
            continue;
        if (rescuein(dir, rescuepath, failure, sizeof failure))
            return true;
        int length =
            snprintf(why + used, whysize - used, "%s%s: %s", used ? "; " : "", dir, failure);
        used = std::min(whysize - 1, used + size_t(length));
    }
    return false;
}

static void removerecovery() {
    unlink(recoveryfilename);
    removeleftovers(recoveryfilename);
}

// Replaces OBJECTS.DAT, only if it is still what loaded describes (unless
// that is nullptr), or else writes a rescue file.
static bool saveover(const fileidentity *loaded, char *message, size_t messagesize) {
    char why[reasonsize];
    savefile save;
    if (beginsaveover(objectfilename, loaded, &save, why, sizeof why) &&
        writeobjects(&save, why, sizeof why) && finishsave(&save, why, sizeof why))
        return true;
    abandonsave(&save);
    char rescuepath[PATH_MAX], rescuewhy[reasonsize];
    if (rescueobjects(rescuepath, rescuewhy, sizeof rescuewhy))
        snprintf(message, messagesize, "cannot save %s: %s; your objects are in %s", objectfilename,
                 why, rescuepath);
    else
        snprintf(message, messagesize,
                 "cannot save %s: %s; no rescue file could be written either: %s", objectfilename,
                 why, rescuewhy);
    return false;
}

bool saveobjects(char *message, size_t messagesize) {
    return saveover(nullptr, message, messagesize);
}

bool saveobjects(const objectfile *file, char *message, size_t messagesize) {
    if (!saveover(&file->loaded, message, messagesize))
        return false;
    removeleftovers(objectfilename);
    removerecovery();
    return true;
}

// The browser's idle copy: the file itself is saved, and what was saved is
// what the next save must find there.
static bool keepfilecurrent(objectfile *file, char *message, size_t messagesize) {
    char why[reasonsize], target[PATH_MAX];
    if (!saveover(&file->loaded, message, messagesize))
        return false;
    if (!identifyfile(objectfilename, target, &file->loaded, why, sizeof why)) {
        snprintf(message, messagesize, "%s: %s", objectfilename, why);
        return false;
    }
    removeleftovers(objectfilename);
    return true;
}

bool keeprecovery(objectfile *file, char *message, size_t messagesize) {
    if (SPRITEDIT_IDLE_SAVES_FILE)
        return keepfilecurrent(file, message, messagesize);
    char why[reasonsize], line[recoverylinesize];
    int length = recoveryline(file->loaded, line, sizeof line);
    savefile save;
    if (beginprivatesave(recoveryfilename, &save, why, sizeof why) &&
        writeobjects(&save, why, sizeof why) && writesave(&save, line, length, why, sizeof why) &&
        finishsave(&save, why, sizeof why))
        return true;
    abandonsave(&save);
    snprintf(message, messagesize, "cannot keep the recovery copy %s: %s", recoveryfilename, why);
    return false;
}

void closeobjects(objectfile *file) {
    unlockfile(&file->lock);
}
