// The fault shim: each stand-in records its call, runs an action or fails as
// armed, else makes the system call itself.
#include "faultshim.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Six kinds, one for each faultcall enumerator, because faults is indexed by int(call).
constexpr int callkinds = 6;

// One call that reached fault(), with the descriptor's path, or with the first path for renameat2.
struct callrecord {
    faultcall call;
    std::string path;
};

// What is armed for one kind of call: error 0 passes calls on, match is a substring of the path,
// and action runs once on a path containing actionmatch.
struct armed {
    int error = 0;
    std::string match;
    void (*action)() = nullptr;
    std::string actionmatch;
};

armed faults[callkinds];
// Every call since the last clearfaults, failed ones included, in the order made; callcount scans
// it.
std::vector<callrecord> calls;

// Reads the /proc/self/fd link to name the file behind fd. readlink writes no terminator, so the
// returned length bounds the string. A failed or empty read gives "", which only an empty match
// finds.
std::string pathofdescriptor(int fd) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// Records the call; -1 with errno when a fault is armed for it, else 0.
int fault(faultcall call, const std::string &path) {
    // The call is recorded before any failure, so callcount also counts the calls an armed error
    // refused.
    calls.push_back({call, path});
    armed &armedcall = faults[int(call)];
    if (armedcall.action != nullptr && path.find(armedcall.actionmatch) != std::string::npos) {
        void (*action)() = armedcall.action;
        // The action is cleared before it runs, so a call the action itself makes through this
        // shim cannot trigger it again.
        armedcall.action = nullptr;
        action();
    }
    // The error is not cleared, so it keeps failing every later matching call until armfault is
    // called with 0 or clearfaults runs.
    if (armedcall.error == 0 || path.find(armedcall.match) == std::string::npos)
        return 0;
    errno = armedcall.error;
    return -1;
}

} // namespace

// Leaves any action set by beforecall in place.
void armfault(faultcall call, int error, const std::string &match) {
    faults[int(call)].error = error;
    faults[int(call)].match = match;
}

void beforecall(faultcall call, void (*action)(), const std::string &match) {
    faults[int(call)].action = action;
    faults[int(call)].actionmatch = match;
}

int callcount(faultcall call, const std::string &match) {
    int count = 0;
    for (const callrecord &record : calls)
        count += record.call == call && record.path.find(match) != std::string::npos;
    return count;
}

void clearfaults() {
    // Resets error, matches and action for all six kinds.
    for (armed &armedcall : faults)
        armedcall = armed{};
    calls.clear();
}

extern "C" {

int fsync(int fd) {
    // The kernel is reached through syscall, because calling fsync by name here would reach this
    // same definition again.
    return fault(faultcall::fsync, pathofdescriptor(fd)) != 0 ? -1 : int(syscall(SYS_fsync, fd));
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (fault(faultcall::fchown, pathofdescriptor(fd)) != 0)
        return -1;
    return int(syscall(SYS_fchown, fd, owner, group));
}

int fchmod(int fd, mode_t mode) {
    if (fault(faultcall::fchmod, pathofdescriptor(fd)) != 0)
        return -1;
    return int(syscall(SYS_fchmod, fd, mode));
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    if (fault(faultcall::fsetxattr, pathofdescriptor(fd)) != 0)
        return -1;
    return int(syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath,
              unsigned int flags) {
    // Only the RENAME_EXCHANGE bit separates the two kinds, and only oldpath is matched.
    faultcall call = (flags & RENAME_EXCHANGE) ? faultcall::exchange : faultcall::rename;
    if (fault(call, oldpath) != 0)
        return -1;
    return int(syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}

} // extern "C"
