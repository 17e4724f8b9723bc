// One writer at a time for a file: kernel record locks on a hidden file
// beside it, .NAME.lock, and on the file itself, held by the editor for its
// whole run and by an import while it writes. The lock belongs to the file
// reached, whatever the path: the lock file sits beside the file its links
// lead to, in its directory as the kernel sees it (so a symlinked directory
// or a bind mount finds the same one), and the lock on the file itself
// catches a hard link of another name. The kernel ends both with their
// holder, so a crash leaves none.
#pragma once

#include <climits>
#include <cstddef>

struct filelock {
    int fd;                // the held lock file, or -1 when none is held
    int filefd;            // the locked file itself, or -1 while there is none
    char path[PATH_MAX];   // .NAME.lock
    char target[PATH_MAX]; // the file the lock is for, as resolvepath gives it
};

// Takes the lock for the file path leads to. When another process holds it:
// false, and why names that process ("in use by spritedit (process 1234)");
// nothing was changed then. In a directory where no file can be created
// there is no lock file to take, since nothing can be saved there; the file
// itself is still locked.
bool lockfile(const char *path, filelock *lock, char *why, size_t whysize);

// Whether the lock still holds. A lock file that was removed (a clean of the
// directory, say) keeps no one out: it is taken back when no one else has
// taken it since; else false, with why.
bool keeplock(filelock *lock, char *why, size_t whysize);

// Moves the lock on the file itself to the file now at the target, after a
// save replaced it.
void relockfile(filelock *lock);

// Releases the lock and removes its file.
void unlockfile(filelock *lock);
