// Writing a file so that its old contents are never lost: the new contents
// go to a temporary file beside it, which is flushed, synced and renamed over
// it only when complete. A rescue file holds data that could not be saved.
#pragma once

#include <climits>
#include <cstddef>

struct savefile {
    int fd;
    char temppath[PATH_MAX];   // the file being written
    char targetpath[PATH_MAX]; // what it replaces; empty for a rescue file
};

// Starts replacing path (a symbolic link's target, keeping the link).
bool beginsave(const char *path, savefile *file, char *why, size_t whysize);

// Starts a rescue file with a unique name in the system's temporary directory.
bool beginrescue(const char *prefix, savefile *file, char *why, size_t whysize);

bool writesave(savefile *file, const void *data, size_t size, char *why, size_t whysize);

// Completes the file: syncs it and, when replacing, gives it the old file's
// permission bits and renames it into place.
bool finishsave(savefile *file, char *why, size_t whysize);

// Gives up: closes and removes the temporary file.
void abandonsave(savefile *file);
