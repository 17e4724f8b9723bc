// OBJECTS.DAT: sixteen object blocks, moved between the file and the object
// frames one at a time through a block buffer. Nothing a file holds is
// painted before it has been checked, and a save never empties the old file
// before the new one is complete.
#include "objfile/objfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "objfile/objectformat.h"
#include "objfile/savefile.h"
#include "platform/graphics.h"
#include "platform/imageblock.h"
#include "screen/screen.h"

constexpr int lastpixel = objectside - 1;
constexpr const char *rescueprefix = "spritedit-rescue";
// The block buffer of each file operation; a whole object block must fit.
constexpr size_t buffersize = 256;
static_assert(blocksize(objectside, objectside) <= buffersize, "an object block fits the buffer");

static bool refuse(char *message, size_t messagesize, const char *why) {
    snprintf(message, messagesize, "%s: %s", objectfilename, why);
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

bool loadobjects(char *message, size_t messagesize) {
    char why[256];
    long long size = 0;
    int fd = openobjectfile(objectfilename, &size, why, sizeof why);
    if (fd < 0) {
        // No file yet is the first run: every object starts as colour 0.
        return errno == ENOENT || refuse(message, messagesize, why);
    }
    FILE *filevar = fdopen(fd, "rb");
    if (filevar == nullptr) {
        int error = errno; // close may change it
        close(fd);
        return refuse(message, messagesize, strerror(error));
    }
    bool loaded =
        checkobjectfilesize(size, why, sizeof why) && readobjects(filevar, why, sizeof why);
    fclose(filevar);
    return loaded || refuse(message, messagesize, why);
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
