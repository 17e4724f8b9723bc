// OBJECTS.DAT in the current directory, moved to and from the sixteen object
// frames on screen one block at a time; the editor's lock on it, and the
// recovery copy that keeps unsaved edits through a crash.
#pragma once

#include <cstddef>

#include "objfile/filelock.h"
#include "objfile/savefile.h"

// Beside OBJECTS.DAT while edits are unsaved: the sixteen blocks, then a line
// saying what OBJECTS.DAT was when they were loaded.
constexpr const char *recoveryfilename = ".OBJECTS.DAT.recovery";

// What the editor holds of OBJECTS.DAT from start to save.
struct objectfile {
    filelock lock;       // keeps a second editor, or an import, out
    fileidentity loaded; // OBJECTS.DAT as loaded, to notice another program's change
    bool recovered;      // the objects came from the recovery copy
};

// Paints the sixteen frame interiors from OBJECTS.DAT. A missing file is a
// first run: the frames stay colour 0. A file outside the format is refused:
// false, and message says what is wrong with it.
bool loadobjects(char *message, size_t messagesize);

// Takes the lock on OBJECTS.DAT, then paints the frames from the recovery
// copy when there is one, else as loadobjects does. False, with message, and
// nothing changed on disk, when another process holds the lock, a file is
// outside the format, or OBJECTS.DAT changed after the recovery copy was made.
bool openobjects(objectfile *file, char *message, size_t messagesize);

// Captures the sixteen frame interiors and replaces OBJECTS.DAT with them.
// When that fails the file stays as it is, the objects go to a rescue file,
// and message says why and where the objects are.
bool saveobjects(char *message, size_t messagesize);

// The editor's save, of the file it opened: as above, but OBJECTS.DAT is not
// replaced when another program replaced or changed it since it was loaded.
// Afterwards the recovery copy and the leftovers of killed saves are removed.
bool saveobjects(const objectfile *file, char *message, size_t messagesize);

// Writes the recovery copy afresh from the sixteen frame interiors. In the
// browser, where a tab closes without a save, it saves OBJECTS.DAT instead.
bool keeprecovery(objectfile *file, char *message, size_t messagesize);

// Releases the lock.
void closeobjects(objectfile *file);
