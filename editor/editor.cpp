// The editor: start-up, the key loop and close-down. Its state is the current
// object, the cursor and the current colour, all local to spritedit(); the
// objects themselves live on screen.
#include "editor/editor.h"

#include <climits>
#include <cstdio>

#include "objfile/objfile.h"
#include "platform/graphics.h"
#include "platform/keyread.h"
#include "screen/screen.h"

constexpr byte lastindex = 15; // of objects, cursor positions and colours
constexpr byte escape = 0x1B;
constexpr int exitfailure = 1;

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

byte edititeration(byte &objnum, byte &x, byte &y, unsigned &colour) {
    // The cursor shows the complement of the pixel's colour while a key is awaited.
    unsigned temp = getpoint(objnum, x, y);
    putpoint(objnum, x, y, lastindex - temp);
    byte ch = readkey();
    putpoint(objnum, x, y, temp);
    dokey(ch, objnum, x, y, colour);
    return ch;
}

// Runs the key loop until Escape.
static void editobjects() {
    byte objnum = 0, x = 0, y = 0;
    unsigned colour = 1;
    setupobj(objnum);
    while (edititeration(objnum, x, y, colour) != escape) {
    }
}

int spritedit() {
    char message[PATH_MAX + 512]; // may name a rescue file
    registerbgidriver(EGAVGA_driver);
    int driver = EGA, mode = EGAHI;
    initgraph(&driver, &mode, "");
    setupscreen();
    if (!loadobjects(message, sizeof message)) {
        // A file outside the format is left alone rather than overwritten.
        closegraph();
        fprintf(stderr, "spritedit: %s\n", message);
        return exitfailure;
    }
    editobjects();
    bool saved = saveobjects(message, sizeof message);
    closegraph();
    if (!saved) {
        fprintf(stderr, "spritedit: %s\n", message);
        return exitfailure;
    }
    return 0;
}
