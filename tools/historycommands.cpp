// history and restore on the object file's history. A restore is a change
// of the file as an edit is (tools/fileedits.h): the same lock an editor
// holds, the same atomic replace, and both sides of it recorded.
#include "tools/historycommands.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "objfile/history.h"
#include "objfile/objectformat.h"
#include "platform/imageblock.h"
#include "tools/fileedits.h"
#include "tools/files.h"
#include "tools/objects.h"

namespace {

// Long enough for a reason that names a file.
constexpr size_t reasonsize = PATH_MAX + 256;

std::string historyname(const std::string &path) {
    char historypath[PATH_MAX], why[reasonsize];
    return historypathof(path.c_str(), historypath, why, sizeof why) ? historypath : path;
}

// path's states, oldest first; no history, or none that reads, is an error.
bool loadhistory(const std::string &path, std::vector<historystate> *states, std::string *why) {
    char reason[reasonsize];
    bool found = false;
    if (!readhistory(path.c_str(), states, &found, reason, sizeof reason)) {
        *why = reason;
        return false;
    }
    if (states->empty())
        *why = "no history (" + historyname(path) + (found ? " holds no whole state)" : ")");
    return !states->empty();
}

// State number (0 the newest) of states, or why there is none.
const historystate *numbered(const std::vector<historystate> &states, int number,
                             std::string *why) {
    if (number >= 0 && size_t(number) < states.size())
        return &states[states.size() - 1 - size_t(number)];
    *why = "no state " + std::to_string(number) + " in the history (0 to " +
           std::to_string(states.size() - 1) + ")";
    return nullptr;
}

std::string localtimeof(long long seconds) {
    time_t when = time_t(seconds);
    struct tm local;
    char text[64];
    if (localtime_r(&when, &local) == nullptr ||
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

// The object file as it is now: as many of its first bytes as the format has;
// none when it is missing.
bool currentfile(const std::string &path, bytes *objects, long long *size, std::string *why) {
    objects->clear();
    *size = -1;
    if (readobjectfile(path, objects, size, why))
        return true;
    return errno == ENOENT;
}

// Which objects of state differ from file's bytes (a block the file lacks differs).
unsigned differing(const historystate &state, const bytes &file) {
    unsigned mask = 0;
    for (int objnum = 0; objnum < objectcount; objnum++) {
        size_t start = size_t(objnum) * objectblocksize;
        if (file.size() < start + objectblocksize ||
            memcmp(state.objects + start, file.data() + start, objectblocksize) != 0)
            mask |= 1u << objnum;
    }
    return mask;
}

std::string differencetext(unsigned mask) {
    if (mask == 0)
        return "same as the file";
    bool one = (mask & (mask - 1)) == 0;
    return (one ? "object " : "objects ") + objectlist(mask) + (one ? " differs" : " differ");
}

bytes blankfile() {
    bytes objects(size_t(objectfilesize), 0);
    for (int objnum = 0; objnum < objectcount; objnum++)
        setblockheader(objects.data() + size_t(objnum) * objectblocksize, objectside, objectside);
    return objects;
}

// What restoring the objects of mask from state over current gives; the
// rest must come from a file in the format (or a missing one: blank).
bool restoredfile(const historystate &state, unsigned mask, const bytes &current, long long size,
                  bytes *result, std::string *why) {
    result->assign(state.objects, state.objects + objectfilesize);
    if (mask == allobjectsmask)
        return true;
    bytes rest = size < 0 ? blankfile() : current;
    std::vector<std::string> problems = objectfileproblems(rest, size < 0 ? objectfilesize : size);
    if (!problems.empty()) {
        *why = problems.front() + "; restore every object, or mend the file first";
        return false;
    }
    for (int objnum = 0; objnum < objectcount; objnum++)
        if (!(mask & (1u << objnum)))
            memcpy(result->data() + size_t(objnum) * objectblocksize,
                   rest.data() + size_t(objnum) * objectblocksize, objectblocksize);
    return true;
}

} // namespace

std::string objectlist(unsigned mask) {
    std::string text;
    auto add = [&text](int objnum) { text += (text.empty() ? "" : ", ") + std::to_string(objnum); };
    for (int first = 0; first < objectcount;) {
        int end = first;
        while (end < objectcount && (mask & (1u << end)))
            end++;
        if (end - first >= 3) {
            add(first);
            text += "-" + std::to_string(end - 1);
        } else {
            for (int objnum = first; objnum < end; objnum++)
                add(objnum);
        }
        first = end == first ? first + 1 : end;
    }
    return text;
}

bool listhistory(const std::string &path, std::string *listing, std::string *why) {
    std::vector<historystate> states;
    bytes current;
    long long size = -1;
    if (!loadhistory(path, &states, why) || !currentfile(path, &current, &size, why))
        return false;
    listing->clear();
    for (size_t number = 0; number < states.size(); number++) {
        const historystate &state = states[states.size() - 1 - number];
        *listing += std::to_string(number) + "  " + localtimeof(state.time) + "  " +
                    differencetext(differing(state, current)) + "\n";
    }
    return true;
}

bool historyobjects(const std::string &path, int number, bytes *objects, std::string *why) {
    std::vector<historystate> states;
    const historystate *state = nullptr;
    if (!loadhistory(path, &states, why) || (state = numbered(states, number, why)) == nullptr)
        return false;
    objects->assign(state->objects, state->objects + objectfilesize);
    return true;
}

bool restorestate(const std::string &path, int number, unsigned restoremask, std::string *done,
                  std::string *why) {
    long long when = 0;
    auto restore = [&](const foundfile &now, bytes *objects, std::string *reason) {
        // Looked up under the lock, so that no editor adds a state meanwhile.
        std::vector<historystate> states;
        const historystate *state = nullptr;
        if (!loadhistory(path, &states, reason) ||
            (state = numbered(states, number, reason)) == nullptr)
            return false;
        when = state->time;
        return restoredfile(*state, restoremask, now.objects, now.size, objects, reason);
    };
    if (!changefile(path, restore, why))
        return false;
    bool all = restoremask == allobjectsmask;
    bool one = (restoremask & (restoremask - 1)) == 0;
    *done = std::string(all   ? "every object"
                        : one ? "object "
                              : "objects ") +
            (all ? "" : objectlist(restoremask)) + " restored from state " +
            std::to_string(number) + " of " + localtimeof(when);
    return true;
}
