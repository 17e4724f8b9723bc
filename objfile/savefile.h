// Writing a file so that its old contents are never lost: the new contents
// go to a temporary file beside it, which is flushed, synced and renamed over
// it only when complete. A rescue file holds data that could not be saved.
//
// Symbolic links are followed one at a time, and only as the kernel's
// protected-symlinks rule would follow them: in a sticky, world-writable
// directory, only a link of the saver's own or of the directory's owner. A
// chain keeps every link and replaces only the file at its end.
#pragma once

#include <climits>
#include <cstddef>

// What a path led to when a file was read, so that a save can tell whether
// another program has since replaced or changed it. The device is left out:
// its number may change across a reboot, and a recovery copy outlives one.
struct fileidentity {
    bool exists;             // the file at the end of the path's links
    unsigned long long link; // the path's own inode when it is a symbolic link, else 0
    unsigned long long inode;
    long long size;
    long long modifiedsec;
    long modifiednsec;
    // Of the contents, for a change within the clock tick of a timestamp.
    unsigned long long contenthash;
};

struct savefile {
    int fd;
    char temppath[PATH_MAX];   // the file being written
    char targetpath[PATH_MAX]; // what it replaces; empty for a rescue file
    char namedpath[PATH_MAX];  // the path the save was asked for
    bool checkloaded;          // replace only what loaded still describes
    fileidentity loaded;
};

// The file path leads to (into target, at most PATH_MAX bytes), following
// its symbolic links as described above. A missing file, or a link to one,
// leads to where the file would be created. *link is the path's own inode
// when it is a link, else 0. False, with why, for a link loop or a link the
// rule forbids following.
bool resolvepath(const char *path, char *target, unsigned long long *link, char *why,
                 size_t whysize);

// What path leads to now, and where (target, as resolvepath gives it).
bool identifyfile(const char *path, char *target, fileidentity *identity, char *why,
                  size_t whysize);

// Starts replacing the file path leads to. A file its user may not write is
// not replaced: that save fails, as a plain write would.
bool beginsave(const char *path, savefile *file, char *why, size_t whysize);

// As beginsave, but (unless loaded is nullptr) the save fails without
// touching anything when path no longer leads to the file loaded describes:
// another program replaced or changed it, or a symbolic link was put in its
// place.
bool beginsaveover(const char *path, const fileidentity *loaded, savefile *file, char *why,
                   size_t whysize);

// Starts replacing the file named path itself, a symbolic link there
// included, with one only its owner may read.
bool beginprivatesave(const char *path, savefile *file, char *why, size_t whysize);

// Starts a rescue file with a unique name, prefix-XXXXXX.DAT, in dir.
bool beginrescue(const char *dir, const char *prefix, savefile *file, char *why, size_t whysize);

bool writesave(savefile *file, const void *data, size_t size, char *why, size_t whysize);

// Completes the file: syncs it and, when replacing, gives it the old file's
// permission bits and renames it into place. On failure the temporary file
// is gone and the old file is as it was.
bool finishsave(savefile *file, char *why, size_t whysize);

// Gives up: closes and removes the temporary file.
void abandonsave(savefile *file);

// Removes what saves of path that were killed before their rename left
// beside the file path leads to: temporary files of this program's own
// naming, and nothing else. Only for the holder of path's lock (filelock.h),
// and only in path's own directory, which that lock covers.
void removeleftovers(const char *path);
