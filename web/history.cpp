// The history panel's side in the program: the states kept beside
// OBJECTS.DAT, newest first, which objects of each differ from the file as it
// is now and a picture of those, and a restore between runs, done by
// spritetool's own restore so that it is recorded in the history the same
// way. A state is restored by what it holds, not by its number, since the
// save that ends the run before a restore may add a newer state.
#include <emscripten.h>

#include <cstring>
#include <string>
#include <vector>

#include "objfile/history.h"
#include "objfile/objectformat.h"
#include "tools/files.h"
#include "tools/historycommands.h"
#include "tools/objects.h"
#include "tools/sheet.h"

namespace {

// The states as the panel lists them, and the one chosen to restore.
struct historybuffers {
    std::vector<historystate> states; // newest first
    bytes current;                    // OBJECTS.DAT as it was when listed
    historystate chosen;
    unsigned chosenmask;
    indexedimage picture;
    std::string text; // a reason, or what a restore did
};

historybuffers history;

const char *tell(const std::string &text) {
    history.text = text;
    return history.text.c_str();
}

bool listed(int number) {
    return number >= 0 && size_t(number) < history.states.size();
}

// Where the chosen state is in the history now (0 the newest), or -1.
int chosennumber() {
    std::vector<historystate> states;
    bool found = false;
    char why[512];
    if (!readhistory(objectfilename, &states, &found, why, sizeof why))
        return -1;
    for (size_t i = states.size(); i-- > 0;)
        if (states[i].time == history.chosen.time &&
            std::memcmp(states[i].objects, history.chosen.objects, objectfilesize) == 0)
            return int(states.size() - 1 - i);
    return -1;
}

} // namespace

extern "C" {

// Reads the history and OBJECTS.DAT as they are now; null, or why not. No
// history is an empty one.
EMSCRIPTEN_KEEPALIVE const char *webhistoryload() {
    std::vector<historystate> states;
    bool found = false;
    char why[512];
    history.states.clear();
    if (!readhistory(objectfilename, &states, &found, why, sizeof why))
        return tell(why);
    history.states.assign(states.rbegin(), states.rend());
    long long size = 0;
    std::string reason;
    if (!readobjectfile(objectfilename, &history.current, &size, &reason))
        history.current.clear(); // none yet: every object differs
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE int webhistorycount() {
    return int(history.states.size());
}

// Seconds since the epoch of state number.
EMSCRIPTEN_KEEPALIVE double webhistorytime(int number) {
    return listed(number) ? double(history.states[size_t(number)].time) : 0;
}

// Bit n set when object n of state number differs from the file as listed.
EMSCRIPTEN_KEEPALIVE unsigned webhistorydiffers(int number) {
    if (!listed(number))
        return 0;
    const byte *state = history.states[size_t(number)].objects;
    unsigned mask = 0;
    for (int objnum = 0; objnum < objectcount; objnum++) {
        size_t start = size_t(objnum) * objectblocksize;
        if (history.current.size() < start + objectblocksize ||
            std::memcmp(state + start, history.current.data() + start, objectblocksize) != 0)
            mask |= 1u << objnum;
    }
    return mask;
}

// The objects of mask in state number, side by side in order: colour
// indices, row by row, webhistorypicturewidth() wide.
EMSCRIPTEN_KEEPALIVE const byte *webhistorypicture(int number, unsigned mask) {
    std::vector<int> objnums;
    for (int objnum = 0; objnum < objectcount; objnum++)
        if (mask & (1u << objnum))
            objnums.push_back(objnum);
    bytes objects;
    if (listed(number))
        objects.assign(history.states[size_t(number)].objects,
                       history.states[size_t(number)].objects + objectfilesize);
    history.picture = objects.empty() ? indexedimage{} : drawstrip(objects, objnums);
    return history.picture.pixels.data();
}

EMSCRIPTEN_KEEPALIVE int webhistorypicturewidth() {
    return history.picture.width;
}

EMSCRIPTEN_KEEPALIVE int webhistorypictureheight() {
    return history.picture.height;
}

// Chooses the objects of mask (all: 0xFFFF) of state number for the restore
// that follows the end of the run.
EMSCRIPTEN_KEEPALIVE void webhistorychoose(int number, unsigned mask) {
    if (!listed(number))
        return;
    history.chosen = history.states[size_t(number)];
    history.chosenmask = mask & allobjectsmask;
}

// Restores the chosen state into OBJECTS.DAT, as `spritetool restore` does;
// only while no run holds the file. 1 when done; webhistorytext() says what
// was restored, or why not.
EMSCRIPTEN_KEEPALIVE int webhistoryrestore() {
    int number = chosennumber();
    if (number < 0) {
        tell("the chosen state is no longer in the history");
        return 0;
    }
    std::string done, why;
    bool restored = restorestate(objectfilename, number, history.chosenmask, &done, &why);
    tell(restored ? done : why);
    return restored;
}

EMSCRIPTEN_KEEPALIVE const char *webhistorytext() {
    return history.text.c_str();
}

} // extern "C"
