// Replacing a file so that its old contents are never lost: the new contents
// go to a temporary file beside it, which is written, synced and swapped into
// place only when complete; the directory is synced after. Whether a file may
// be replaced at all is a separate policy (replaceproblem), asked before the
// writing and again at the swap. A rescue file holds data that could not be
// saved.
//
// Symbolic links are followed one at a time, and only as the kernel's
// protected-symlinks rule would follow them: in a sticky, world-writable
// directory, only a link of the saver's own or of the directory's owner. A
// chain keeps every link and replaces only the file at its end.
#pragma once

#include <climits>
#include <cstddef>

// What a path led to, so that a save can tell whether another program has
// since replaced or changed it. The contents decide a change, not the clock:
// a touch, or a copy away and back, leaves a file the same.
struct fileidentity {
    bool exists;             // something is at the path
    bool directory;          // ... and it is a directory
    bool writable;           // ... and its user may write it (root may write any)
    unsigned long long link; // the path's own inode when it is a symbolic link, else 0
    unsigned long long device, inode;
    long long size;
    unsigned long long contenthash; // of the bytes read through a descriptor
};

// FNV-1a, continued from hash over size bytes; start from hashstart.
constexpr unsigned long long hashstart = 14695981039346656037ull;
unsigned long long hashbytes(unsigned long long hash, const void *data, size_t size);

// The protected-symlinks rule, for a link of linkowner in a directory of
// dirowner with dirmode, followed by saver.
bool mayfollowlink(unsigned dirmode, unsigned dirowner, unsigned linkowner, unsigned saver);

// Why a save may not replace what is now at its path, or nullptr when it may.
// expected is what the saver loaded from there (nullptr: any file its user
// may write, or none, may be replaced). A file that has gone leaves nothing
// to overwrite.
const char *replaceproblem(const fileidentity *expected, const fileidentity &now);

// The file path leads to (into target, PATH_MAX bytes): its symbolic links
// followed as described above. Its directory is reached by the kernel, so
// every spelling of it (relative, absolute, through a symlinked directory or
// a bind mount) reaches one directory and one set of companions. A missing
// file, or a link to one, leads to where the file would be created. *link
// is the path's own inode when it is a link, else 0. False, with why, for a
// link loop, a link the rule forbids following, or a directory's spelling.
bool resolvepath(const char *path, char *target, unsigned long long *link, char *why,
                 size_t whysize);

// What path leads to now (into target, as resolvepath gives it), or with
// followlinks false what is at path itself. Its bytes are read through
// heldfd when that is a descriptor of the same file: the saver's record
// lock falls with any other descriptor of the file it closes.
bool identifyfile(const char *path, bool followlinks, int heldfd, char *target,
                  fileidentity *identity, char *why, size_t whysize);

// What a save may replace.
struct saverules {
    const fileidentity *expected; // as for replaceproblem
    int heldfd;                   // the saver's open descriptor of the file, or -1
    bool followlinks;             // false: the file named path itself, private to its user
};

// A save in progress: the temporary file beside the file it replaces.
struct savefile {
    int fd;
    char namedpath[PATH_MAX];  // as asked for; its links are followed again at the swap
    char targetpath[PATH_MAX]; // where they led
    char temppath[PATH_MAX];
    saverules rules;
    fileidentity expected; // rules.expected points here
    // What of the old file's attributes the new one could not take (a file
    // system without extended attributes, say); the save goes ahead.
    char notkept[256];
};

// Starts replacing the file path leads to, when replaceproblem allows; the
// temporary file takes the old file's owner, mode and extended attributes.
bool beginreplace(const char *path, const saverules &rules, savefile *file, char *why,
                  size_t whysize);

// beginreplace of any file its user may write, or none.
bool beginsave(const char *path, savefile *file, char *why, size_t whysize);

bool writesave(savefile *file, const void *data, size_t size, char *why, size_t whysize);

// Syncs the temporary file and swaps it into place, when replaceproblem still
// allows; where the file system can exchange two names atomically, what came
// out is checked and, if it was not the file allowed, put back. On failure
// the temporary file is gone and the old file is as it was.
bool finishsave(savefile *file, char *why, size_t whysize);

// Gives up: closes and removes the temporary file.
void abandonsave(savefile *file);

// Writes size bytes to a new file private to its user in dir, named
// prefix-XXXXXX-suffix (into path, PATH_MAX), and syncs it.
bool writerescue(const char *dir, const char *prefix, const char *suffix, const void *data,
                 size_t size, char *path, char *why, size_t whysize);

// Removes what saves of target (a resolved path) that were killed before
// their swap left beside it: temporary files of this program's own naming,
// and nothing else. Only for the holder of target's lock (filelock.h).
void removeleftovers(const char *target);

// name (PATH_MAX) is the companion file of target beside it: .NAME followed
// by suffix (".lock"); a hidden NAME keeps its one dot.
bool companionpath(const char *target, const char *suffix, char *name);

// Puts what into why and returns false: how a failure is told, here and by
// the object file's other parts.
bool failwhy(const char *what, char *why, size_t whysize);

// failwhy with errno's reason.
bool failerrno(char *why, size_t whysize);

// Writes all of size bytes to fd, through interruptions and short writes.
bool writeall(int fd, const void *data, size_t size, char *why, size_t whysize);

// Reads size bytes of fd from offset; a file that ends before them fails
// with shrank as the reason.
bool readall(int fd, void *data, size_t size, long long offset, const char *shrank, char *why,
             size_t whysize);

// The directory part of path (both PATH_MAX), "." when it has none.
void directoryof(const char *path, char *dir);

// The last part of path.
const char *nameof(const char *path);
