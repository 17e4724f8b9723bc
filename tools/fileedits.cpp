// Changes of an object file, made as the editor saves: under the same lock,
// by the same atomic replace, and kept in the same history.
#include "tools/fileedits.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "objfile/filelock.h"
#include "objfile/history.h"
#include "objfile/objectformat.h"
#include "objfile/savefile.h"
#include "tools/files.h"
#include "tools/objects.h"

namespace {

// Long enough for a reason that names a file or two.
constexpr size_t reasonsize = PATH_MAX + 512;

bool recordstate(const std::string &path, const bytes &objects, long long now, std::string *why) {
    char reason[reasonsize];
    if (recordhistory(path.c_str(), objects.data(), now, reason, sizeof reason))
        return true;
    *why = reason;
    return false;
}

bool isobjectfile(const foundfile &file) {
    return file.size == objectfilesize && objectfileproblems(file.objects, file.size).empty();
}

// The file as the holder of lock finds it. Read through the lock's own
// descriptor: closing any other descriptor of the file would drop the lock
// on it. Without one there is no file, or none the lock could hold, and the
// reader says which.
bool readfound(const filelock &lock, const std::string &path, foundfile *now, std::string *why) {
    if (lock.filefd >= 0)
        return readheldobjectfile(lock.filefd, &now->objects, &now->size, why);
    now->size = -1;
    if (readobjectfile(path, &now->objects, &now->size, why))
        return true;
    now->size = -1;
    return errno == ENOENT;
}

// The change proper, for the holder of lock. The state before goes into the
// history first, so that the change can be undone even if what follows fails.
bool changelocked(filelock *lock, const std::string &path, const filechange &change,
                  std::string *why) {
    foundfile now;
    bytes objects;
    if (!readfound(*lock, path, &now, why) || !change(now, &objects, why))
        return false;
    long long time = (long long)::time(nullptr);
    if (isobjectfile(now) && !recordstate(path, now.objects, time, why))
        return false;
    if (!writeheldfile(path, objects, existingfile::replace, lock->filefd, why))
        return false;
    relockfile(lock); // onto the file now in place, until its state is recorded
    return recordstate(path, objects, time, why);
}

} // namespace

bool changefile(const std::string &path, const filechange &change, std::string *why) {
    filelock lock;
    char reason[reasonsize];
    if (!lockfile(path.c_str(), &lock, reason, sizeof reason)) {
        *why = reason;
        return false;
    }
    bool changed = changelocked(&lock, path, change, why);
    if (changed && lock.fd >= 0)
        removeleftovers(lock.target); // of saves killed beside the file
    unlockfile(&lock);
    return changed;
}

bool editfile(const std::string &path, const objectedit &edit, std::string *why) {
    auto editfound = [&edit](const foundfile &now, bytes *objects, std::string *reason) {
        if (now.size < 0) {
            *reason = std::strerror(ENOENT);
            return false;
        }
        std::vector<std::string> problems = objectfileproblems(now.objects, now.size);
        if (!problems.empty()) {
            *reason = problems.front();
            return false;
        }
        *objects = now.objects;
        return edit(objects, reason);
    };
    return changefile(path, editfound, why);
}
