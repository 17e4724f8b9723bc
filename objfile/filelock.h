// One writer at a time for a file: a kernel lock on a hidden file beside it,
// .NAME.lock, held by the editor for its whole run and by an import while it
// writes. The kernel ends the lock with its holder, so a crash leaves none.
#pragma once

#include <climits>
#include <cstddef>

struct filelock {
    int fd;              // the held lock file, or -1 when none is held
    char path[PATH_MAX]; // .NAME.lock
};

// Takes the lock for path, a file in its directory (no link is followed).
// When another process holds it: false, and why names that process ("in use
// by spritedit (process 1234)"); nothing was changed then. In a directory
// where no file can be created there is nothing to protect, since nothing
// can be saved there: true, holding no lock.
bool lockfile(const char *path, filelock *lock, char *why, size_t whysize);

// Releases the lock and removes its file.
void unlockfile(filelock *lock);
