// Checks that keep a file outside the object format from being painted.
#include "objfile/objectformat.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/savefile.h"
#include "platform/imageblock.h"

// The format's sizes follow from the block layout; the file depends on them.
static_assert(blocksize(objectside, objectside) == objectblocksize,
              "a 16 x 16 block is objectblocksize bytes");
// The history record and the recovery copy are laid out from these sizes, so a change to the block
// layout fails here, at build time.
static_assert(objectblocksize == 134 && objectfilesize == 2144,
              "the file is sixteen blocks of 134 bytes");

// errno is set after close, so close cannot overwrite it and callers can still tell ENOENT apart.
// The -1 lets callers return this call directly.
static int refuseopen(int fd, int error, const char *why, char *whyout, size_t whysize) {
    snprintf(whyout, whysize, "%s", why ? why : strerror(error));
    if (fd >= 0)
        close(fd);
    errno = error;
    return -1;
}

int openobjectfile(const char *path, long long *size, char *why, size_t whysize) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
        return refuseopen(fd, errno, nullptr, why, whysize);
    if (S_ISDIR(status.st_mode))
        return refuseopen(fd, EISDIR, nullptr, why, whysize);
    if (!S_ISREG(status.st_mode))
        return refuseopen(fd, EINVAL, "not a regular file", why, whysize);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = status.st_size;
    return fd;
}

bool checkobjectfilesize(long long size, char *why, size_t whysize) {
    if (size == objectfilesize)
        return true;
    snprintf(why, whysize, "%lld bytes, expected %lld (%d blocks of %zu)", size, objectfilesize,
             objectcount, objectblocksize);
    return false;
}

bool checkobjectheader(const byte *block, int objnum, char *why, size_t whysize) {
    unsigned width = blockwidthword(block);
    unsigned height = blockheightword(block);
    // The width is reported when it is out of range, otherwise the height is checked. When width
    // is 40 and height is 99, only the width word is named.
    const char *which = width > objectmaxword ? "width" : "height";
    unsigned word = width > objectmaxword ? width : height;
    if (word <= objectmaxword)
        return true;
    snprintf(why, whysize, "block %d has %s word %u, at most %u", objnum, which, word,
             objectmaxword);
    return false;
}

bool checkobjectdata(const byte *data, long long size, char *why, size_t whysize) {
    if (!checkobjectfilesize(size, why, whysize))
        return false;
    for (int objnum = 0; objnum < objectcount; objnum++)
        if (!checkobjectheader(data + objnum * objectblocksize, objnum, why, whysize))
            return false;
    return true;
}

bool isrecoveryline(const byte *text, size_t length) {
    size_t marklength = strlen(recoverymark);
    // memchr finds the first newline, so a line passes only when its sole newline is its last
    // byte. An earlier newline fails the check.
    return length > marklength && length < recoverylinesize &&
           memcmp(text, recoverymark, marklength) == 0 &&
           memchr(text, '\n', length) == &text[length - 1];
}

bool recoverycopypath(const char *path, char *recovery) {
    char target[PATH_MAX], why[PATH_MAX];
    unsigned long long link = 0;
    // Links are resolved first, so the copy sits beside the file they lead to; the resolver's
    // reason is discarded.
    return resolvepath(path, target, &link, why, sizeof why) &&
           companionpath(target, recoverysuffix, recovery);
}

bool objectfilepath(const char *path, char *file) {
    struct stat status;
    if (path[0] == '\0')
        return false;
    // A path that cannot be stat'ed is used as a file path, so a missing file still names itself.
    // For "dir/" no second slash is added, giving "dir/OBJECTS.DAT".
    bool directory = stat(path, &status) == 0 && S_ISDIR(status.st_mode);
    const char *slash = path[strlen(path) - 1] == '/' ? "" : "/";
    int length = directory ? snprintf(file, PATH_MAX, "%s%s%s", path, slash, objectfilename)
                           : snprintf(file, PATH_MAX, "%s", path);
    // snprintf returns the untruncated length, so a value of PATH_MAX or more means the path did
    // not fit.
    return length < PATH_MAX;
}
