// The editor: start-up, the key loop and close-down. Its state is the current
// object, the cursor and the current colour, all local to spritedit(); the
// objects themselves live on screen. While edits are unsaved, a recovery copy
// beside OBJECTS.DAT keeps them through a crash: it is written once the keys
// have been idle for a second, so no timer runs while nothing is unsaved.
// The history beside OBJECTS.DAT gets the state loaded, each recovery copy,
// the state just before each fill, and each save: no key undoes a fill, but
// spritetool restore does.
#include "editor/editor.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
constexpr byte escape = 0x1B;
constexpr int exitfailure = 1;
constexpr int idlemilliseconds = 1000; // before unsaved edits go to the recovery copy
constexpr int waitforever = -1;
// A message may name two files.
constexpr size_t messagesize = 2 * PATH_MAX + 512;
// The browser's page keeps no history yet: its storage holds only the files it knows.
constexpr bool keepshistory = SPRITEDIT_KEEPS_HISTORY;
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

// The sixteen frame interiors as the object file holds them.
static void captureobjects(byte *objects) {
    memset(objects, 0, size_t(objectfilesize)); // the capture leaves the trailing bytes 00 00
    for (byte objnum = 0; objnum < objectcount; objnum++) {
        int left = objectleft(objnum), top = objecttop(objnum);
        getimage(left, top, left + objectside - 1, top + objectside - 1,
                 objects + objnum * objectblocksize);
    }
}

// Adds the objects on screen to the history; only its first failure in a run is told.
static void recordstate(bool &toldhistory) {
    byte objects[objectfilesize];
    char message[messagesize];
    if (!keepshistory)
        return;
    captureobjects(objects);
    if (recordhistory(objectfilename, objects, (long long)time(nullptr), message, sizeof message) ||
        toldhistory)
        return;
    fprintf(stderr, "spritedit: cannot keep the history: %s\n", message);
    toldhistory = true;
}

// The title names the file in the working directory, home shown as ~, and
// the current object and colour, which the screen does not show.
static void nametitle(bool recovered, byte objnum, unsigned colour) {
    char directory[PATH_MAX];
    const char *where = getcwd(directory, sizeof directory) ? directory : "";
    titlewindow(
        composetitle(where, objectfilename, getenv("HOME"), recovered, objnum, colour).c_str());
}

// Writes the recovery copy, and records it; only its first failure in a run is told.
static void keeprecoverycopy(objectfile *file, bool &toldfailure, bool &toldhistory) {
    char message[messagesize];
    if (keeprecovery(file, message, sizeof message)) {
        recordstate(toldhistory);
        return;
    }
    if (toldfailure)
        return;
    fprintf(stderr, "spritedit: %s\n", message);
    toldfailure = true;
}

// Carries out a key: a fill first records the state it destroys, and the
// title follows the object and colour.
static void edit(const objectfile *file, byte ch, byte &objnum, byte &x, byte &y, unsigned &colour,
                 bool &toldhistory) {
    byte oldobjnum = objnum;
    unsigned oldcolour = colour;
    if (ch == keyfill)
        recordstate(toldhistory);
    dokey(ch, objnum, x, y, colour);
    if (objnum != oldobjnum || colour != oldcolour)
        nametitle(file->recovered, objnum, colour);
}

// Runs the key loop until Escape. Returns whether edits were made that the
// recovery copy does not hold.
static bool editobjects(objectfile *file, bool &toldhistory) {
    byte objnum = startobject, x = 0, y = 0, ch = 0;
    unsigned colour = startcolour;
    bool pending = false, toldfailure = false;
    setupobj(objnum);
    while (ch != escape) {
        if (awaitkey(pending ? idlemilliseconds : waitforever, objnum, x, y, ch)) {
            edit(file, ch, objnum, x, y, colour, toldhistory);
            pending = pending || changesobjects(ch);
            continue;
        }
        keeprecoverycopy(file, toldfailure, toldhistory);
        pending = false;
    }
    return pending;
}

// A message that ends the editor: on standard error, then in a message box
// for someone who started it from a desktop menu (when the window shows one).
static void tellend(const char *message) {
    fprintf(stderr, "spritedit: %s\n", message);
    showmessage(message);
}

// The one line a run ends with, if any: the display lost, a failed save.
static void reportend(bool saved, const char *message) {
    char line[messagesize + 160];
    const char *lost = windowlost();
    if (lost != nullptr && saved)
        snprintf(line, sizeof line, "display lost (%s); objects saved in %s", lost, objectfilename);
    else if (lost != nullptr)
        snprintf(line, sizeof line, "display lost (%s); %s", lost, message);
    else if (!saved)
        snprintf(line, sizeof line, "%s", message);
    else
        return;
    tellend(line);
}

int spritedit() {
    char message[messagesize];
    bool toldhistory = false;
    nametitle(false, startobject, startcolour);
    registerbgidriver(EGAVGA_driver);
    int driver = EGA, mode = EGAHI;
    initgraph(&driver, &mode, "");
    setupscreen();
    objectfile file;
    if (!openobjects(&file, message, sizeof message)) {
        // A file outside the format, or held by another editor, is left alone.
        closegraph();
        tellend(message);
        return exitfailure;
    }
    recordstate(toldhistory);
    if (file.recovered) {
        nametitle(true, startobject, startcolour);
        fprintf(stderr, "spritedit: recovered unsaved edits from %s; Escape saves them to %s\n",
                recoveryfilename, objectfilename);
    }
    bool pending = editobjects(&file, toldhistory);
    bool saved = saveobjects(&file, message, sizeof message);
    if (saved)
        recordstate(toldhistory);
    if (!saved && pending) {
        // The rescue file has the objects, but the next start here finds these.
        char unused[messagesize]; // the save's message is the one to tell
        keeprecovery(&file, unused, sizeof unused);
    }
    closeobjects(&file);
    closegraph();
    reportend(saved, message);
    return saved ? 0 : exitfailure;
}
