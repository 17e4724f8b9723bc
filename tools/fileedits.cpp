// Object edits of a file, made as the editor saves: under the same lock, by
// the same atomic replace, and kept in the same history.
#include "tools/fileedits.h"

#include <climits>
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

// The file's objects, refused for the editor's first reason.
bool readchecked(const std::string &path, bytes *objects, std::string *why) {
    long long size = 0;
    if (!readobjectfile(path, objects, &size, why))
        return false;
    std::vector<std::string> problems = objectfileproblems(*objects, size);
    if (!problems.empty())
        *why = problems.front();
    return problems.empty();
}

// The edit proper, for the holder of path's lock. The state before goes into
// the history first, so that the edit can be undone even if what follows fails.
bool editlocked(const std::string &path, const objectedit &edit, std::string *why) {
    bytes objects;
    if (!readchecked(path, &objects, why))
        return false;
    bytes before = objects;
    long long now = (long long)time(nullptr);
    return edit(&objects, why) && recordstate(path, before, now, why) &&
           writeoutputfile(path, objects, existingfile::replace, why) &&
           recordstate(path, objects, now, why);
}

} // namespace

bool editfile(const std::string &path, const objectedit &edit, std::string *why) {
    filelock lock;
    char reason[reasonsize];
    if (!lockfile(path.c_str(), &lock, reason, sizeof reason)) {
        *why = reason;
        return false;
    }
    bool edited = editlocked(path, edit, why);
    if (edited && lock.fd >= 0)
        removeleftovers(lock.target); // of saves killed beside the file
    unlockfile(&lock);
    return edited;
}
