// The editor: start-up, the key loop and close-down. Its state is the current
// object, the cursor and the current colour, all local to spritedit(); the
// objects themselves live on screen. While edits are unsaved, a recovery copy
// beside the object file keeps them through a crash: it is written a second
// after the first edit it does not hold, however brisk the keys, and retried
// each second while it fails; no timer runs while nothing is unsaved.
// The history beside the file gets the state loaded, each copy of unsaved
// edits, the state just before each fill, and each save: no key undoes a
// fill, but spritetool restore does.
#include "editor/editor.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "objfile/history.h"
#include "objfile/objectformat.h"
#include "objfile/objfile.h"
#include "platform/graphics.h"
#include "platform/keyread.h"
#include "platform/window.h"
#include "platform/windowtitle.h"
#include "screen/screen.h"

constexpr byte lastindex = 15; // of objects, cursor positions and colours
constexpr int exitfailure = 1;
constexpr long long keepmilliseconds = 1000; // from an edit to the recovery copy
constexpr int waitforever = -1;
// A message may name two files.
constexpr size_t messagesize = 2 * PATH_MAX + 512;
constexpr byte startobject = 0;
constexpr unsigned startcolour = 1;

// Codes of the key table. Extended keys share the code space with characters,
// so Up is also a typed "H", Delete an "S", F7 an "A", Alt+D a space.
constexpr byte keypaint = 0x20;
constexpr byte keyfill = 0x53;
constexpr byte keyup = 0x48;
constexpr byte keydown = 0x50;
constexpr byte keyleft = 0x4B;
constexpr byte keyright = 0x4D;
constexpr byte keypreviousobject = 0x49;
constexpr byte keynextobject = 0x51;

// A key's code: a character, or the code after the 0 of a key without one.
static byte readkey() {
    byte ch = byte(getch());
    if (ch == 0)
        ch = byte(getch());
    return ch;
}

// Colour selected by a colour key, or -1 for any other key.
static int colourofkey(byte ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Moves a cursor coordinate or object number one step, stopping at 0 and 15.
static byte step(byte value, int delta) {
    if ((delta < 0 && value == 0) || (delta > 0 && value == lastindex))
        return value;
    return byte(value + delta);
}

static void dokey(byte ch, byte &objnum, byte &x, byte &y, unsigned &colour) {
    int selected = colourofkey(ch);
    if (selected >= 0)
        colour = unsigned(selected);
    else if (ch == keypaint)
        putpoint(objnum, x, y, colour);
    else if (ch == keyfill)
        clearobj(objnum, colour);
    else if (ch == keyup || ch == keydown)
        y = step(y, ch == keyup ? -1 : 1);
    else if (ch == keyleft || ch == keyright)
        x = step(x, ch == keyleft ? -1 : 1);
    else if (ch == keypreviousobject || ch == keynextobject) {
        // At 0 and 15 the number stays, and the grid is still redrawn.
        objnum = step(objnum, ch == keypreviousobject ? -1 : 1);
        setupobj(objnum);
    }
}

// Whether a key changes the objects, rather than the cursor or the colour.
static bool changesobjects(byte ch) {
    return ch == keypaint || ch == keyfill;
}

// Shows the cursor, waits at most waitms for a key (for ever when
// waitforever) and hides the cursor again. False when no key came.
static bool awaitkey(int waitms, byte objnum, byte x, byte y, byte &ch) {
    // The cursor shows the complement of the pixel's colour while a key is awaited.
    unsigned temp = getpoint(objnum, x, y);
    putpoint(objnum, x, y, lastindex - temp);
    bool pressed = waitms == waitforever || keyready(waitms);
    if (pressed)
        ch = readkey();
    putpoint(objnum, x, y, temp);
    return pressed;
}

byte edititeration(byte &objnum, byte &x, byte &y, unsigned &colour) {
    byte ch = 0;
    awaitkey(waitforever, objnum, x, y, ch);
    dokey(ch, objnum, x, y, colour);
    return ch;
}

// A line on standard error, under the program's name.
static void tell(const char *message) {
    fprintf(stderr, "%s: %s\n", programname, message);
}

// Adds the objects on screen to the file's history; only its first failure
// in a run is told.
static void recordstate(const objectfile *file, bool &toldhistory) {
    byte objects[objectfilesize];
    char message[messagesize];
    captureobjects(objects);
    if (recordhistory(file->named, objects, (long long)time(nullptr), message, sizeof message) ||
        toldhistory)
        return;
    fprintf(stderr, "%s: cannot keep the history: %s\n", programname, message);
    toldhistory = true;
}

// Milliseconds on a clock that no one sets.
static long long clockmilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// How long the next key may be waited for: for ever while every edit is kept,
// else until the copy is due.
static int waitbefore(bool unkept, long long due) {
    if (!unkept)
        return waitforever;
    long long left = due - clockmilliseconds();
    return left > 0 ? int(left) : 0;
}

// Writes the unsaved edits to their copy, and records them. A failure is
// told once per streak of failures; the edits stay unkept and the copy is
// tried again in a second.
static bool keepedits(objectfile *file, bool &toldfailure, bool &toldhistory) {
    char message[messagesize];
    bool kept = keepunsavededits(file, message, sizeof message);
    if (!kept && !toldfailure)
        tell(message);
    toldfailure = !kept;
    if (kept)
        recordstate(file, toldhistory);
    return kept;
}

// The title names the file as it was given, in its directory, home shown as
// ~, and the current object and colour, which the screen does not show.
static void nametitle(const char *path, bool recovered, byte objnum, unsigned colour) {
    char directory[PATH_MAX], here[PATH_MAX];
    directoryof(path, directory);
    if (path[0] != '/' && getcwd(here, sizeof here) != nullptr) {
        bool inhere = strchr(path, '/') == nullptr;
        if (snprintf(directory + 0, sizeof directory, "%s%s%.*s", here, inhere ? "" : "/",
                     inhere ? 0 : int(nameof(path) - path - 1), path) >= int(sizeof directory))
            directory[0] = '\0';
    } else if (path[0] != '/') {
        directory[0] = '\0';
    }
    titlewindow(
        composetitle(directory, nameof(path), getenv("HOME"), recovered, objnum, colour).c_str());
}

// Carries out a key: a fill first records the state it destroys, and the
// title follows the object and colour.
static void edit(const objectfile *file, byte ch, byte &objnum, byte &x, byte &y, unsigned &colour,
                 bool &toldhistory) {
    byte oldobjnum = objnum;
    unsigned oldcolour = colour;
    if (ch == keyfill)
        recordstate(file, toldhistory);
    dokey(ch, objnum, x, y, colour);
    if (objnum != oldobjnum || colour != oldcolour)
        nametitle(file->named, file->recovered, objnum, colour);
}

// Runs the key loop until Escape. Returns whether edits were made that no
// copy holds.
static bool editobjects(objectfile *file, bool &toldhistory) {
    byte objnum = startobject, x = 0, y = 0, ch = 0;
    unsigned colour = startcolour;
    bool unkept = false, toldfailure = false;
    long long due = 0;
    setupobj(objnum);
    while (ch != escapecode) {
        // A wait that runs out makes the copy due; so do keys that keep
        // coming past the deadline, which they never postpone.
        bool copydue = unkept && clockmilliseconds() >= due;
        if (!copydue && awaitkey(waitbefore(unkept, due), objnum, x, y, ch)) {
            edit(file, ch, objnum, x, y, colour, toldhistory);
            if (!unkept && changesobjects(ch))
                due = clockmilliseconds() + keepmilliseconds;
            unkept = unkept || changesobjects(ch);
            continue;
        }
        unkept = !keepedits(file, toldfailure, toldhistory);
        due = clockmilliseconds() + keepmilliseconds;
    }
    return unkept;
}

// A message that ends the editor: on standard error, then in a message box
// for someone who started it from a desktop menu (when the window shows one).
static void tellend(const char *message) {
    tell(message);
    showmessage(message);
}

// A refused start: the box, read away from any terminal, also names the
// file in full and says what to do.
static void tellrefusal(const char *path, const char *message) {
    char full[PATH_MAX], box[messagesize + PATH_MAX + 128];
    tell(message);
    const char *shown = realpath(path, full) != nullptr ? full : path;
    snprintf(box, sizeof box,
             "%s\n\nThe file is %s. Move the file away or fix it, then start %s again.", message,
             shown, programname);
    showmessage(box);
}

// The one line a run ends with, if any: the display lost, a failed save.
static void reportend(bool saved, const objectfile &file, const char *message) {
    char line[messagesize + 160];
    const char *lost = windowlost();
    if (lost != nullptr && saved)
        snprintf(line, sizeof line, "display lost (%s); objects saved in %s", lost, file.named);
    else if (lost != nullptr)
        snprintf(line, sizeof line, "display lost (%s); %s", lost, message);
    else if (!saved)
        snprintf(line, sizeof line, "%s", message);
    else
        return;
    tellend(line);
}

// Runs the editor on the object file at filepath.
static int editfile(const char *filepath, bool idlesavesfile) {
    char message[messagesize];
    bool toldhistory = false;
    nametitle(filepath, false, startobject, startcolour);
    registerbgidriver(EGAVGA_driver);
    int driver = EGA, mode = EGAHI;
    initgraph(&driver, &mode, "");
    setupscreen();
    objectfile file;
    if (!openobjects(&file, filepath, idlesavesfile, message, sizeof message)) {
        // A file outside the format, or held by another editor, is left alone.
        closegraph();
        tellrefusal(filepath, message);
        return exitfailure;
    }
    recordstate(&file, toldhistory);
    if (file.recovered)
        nametitle(filepath, true, startobject, startcolour);
    if (message[0] != '\0')
        tell(message);
    bool unkept = editobjects(&file, toldhistory);
    bool saved = saveobjects(&file, message, sizeof message);
    if (saved)
        recordstate(&file, toldhistory);
    if (!saved && unkept) {
        // The rescue file has the objects, but the next start here finds these.
        char unused[messagesize]; // the save's message is the one to tell
        keepunsavededits(&file, unused, sizeof unused);
    }
    if (saved && message[0] != '\0')
        tell(message);
    unlockobjects(&file);
    closegraph();
    reportend(saved, file, message);
    return saved ? 0 : exitfailure;
}

int spritedit(const char *path, bool idlesavesfile) {
    char filepath[PATH_MAX];
    if (objectfilepath(path, filepath))
        return editfile(filepath, idlesavesfile);
    fprintf(stderr, "%s: '%s': %s\n", programname, path,
            path[0] ? "path too long" : "names no file");
    return exitfailure;
}

int spritedit() {
    return editfile(objectfilename, false);
}
