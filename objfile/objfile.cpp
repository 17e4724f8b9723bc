// OBJECTS.DAT: sixteen object blocks, moved between the file and the object
// frames one at a time through a block buffer. Nothing a file holds is
// painted before it has been checked, and a save never empties the old file
// before the new one is complete.
#include "objfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "objectformat.h"
#include "platform/graphics.h"
#include "savefile.h"
#include "screen/screen.h"

constexpr int lastpixel = objectside - 1;
constexpr const char *rescueprefix = "spritedit-rescue";

static bool refuse(char *message, size_t messagesize, const char *why) {
    snprintf(message, messagesize, "%s: %s", objectfilename, why);
    return false;
}

// Whether the open file can hold the objects at all.
static bool checkfile(FILE *filevar, char *why, size_t whysize) {
    struct stat status;
    if (fstat(fileno(filevar), &status) != 0) {
        snprintf(why, whysize, "%s", strerror(errno));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        snprintf(why, whysize, "%s", strerror(EISDIR));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        snprintf(why, whysize, "not a regular file");
        return false;
    }
    return checkobjectfilesize(status.st_size, why, whysize);
}

static bool readobjects(FILE *filevar, char *why, size_t whysize) {
    unsigned size = imagesize(0, 0, lastpixel, lastpixel);
    byte buffer[256];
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

// Opens the file for reading; a FIFO or device must not block the start.
static FILE *openobjects() {
    int fd = open(objectfilename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *filevar = fdopen(fd, "rb");
    if (filevar == nullptr)
        close(fd);
    return filevar;
}

bool loadobjects(char *message, size_t messagesize) {
    char why[256];
    FILE *filevar = openobjects();
    if (filevar == nullptr) {
        // No file yet is the first run: every object starts as colour 0.
        return errno == ENOENT || refuse(message, messagesize, strerror(errno));
    }
    bool loaded = checkfile(filevar, why, sizeof why) && readobjects(filevar, why, sizeof why);
    fclose(filevar);
    return loaded || refuse(message, messagesize, why);
}

static bool writeobjects(savefile *file, char *why, size_t whysize) {
    unsigned size = imagesize(0, 0, lastpixel, lastpixel);
    byte buffer[256] = {}; // the capture leaves the trailing bytes 00 00
    for (byte objnum = 0; objnum < objectcount; objnum++) {
        int left = objectleft(objnum), top = objecttop(objnum);
        getimage(left, top, left + lastpixel, top + lastpixel, buffer);
        if (!writesave(file, buffer, size, why, whysize))
            return false;
    }
    return true;
}

// Writes the objects to a new file in the temporary directory; its path in rescuepath.
static bool rescueobjects(char *rescuepath, char *why, size_t whysize) {
    savefile file;
    bool rescued = beginrescue(rescueprefix, &file, why, whysize) &&
                   writeobjects(&file, why, whysize) && finishsave(&file, why, whysize);
    if (!rescued) {
        abandonsave(&file);
        return false;
    }
    snprintf(rescuepath, PATH_MAX, "%s", file.temppath);
    return true;
}

bool saveobjects(char *message, size_t messagesize) {
    char why[256];
    savefile file;
    if (beginsave(objectfilename, &file, why, sizeof why) && writeobjects(&file, why, sizeof why) &&
        finishsave(&file, why, sizeof why))
        return true;
    abandonsave(&file);
    char rescuepath[PATH_MAX], rescuewhy[256];
    if (rescueobjects(rescuepath, rescuewhy, sizeof rescuewhy))
        snprintf(message, messagesize, "cannot save %s: %s; your objects are in %s", objectfilename,
                 why, rescuepath);
    else
        snprintf(message, messagesize,
                 "cannot save %s: %s; no rescue file could be written either: %s", objectfilename,
                 why, rescuewhy);
    return false;
}
