// An object file, moved to and from the sixteen object frames on screen; the
// editor's lock on it, and the recovery copy that keeps unsaved edits
// through a crash. Everything kept beside the file takes its name and sits
// in the directory of the file its links lead to: .NAME.lock,
// .NAME.recovery, the temporary files of saves and NAME.conflict-DATE.
#pragma once

#include <climits>
#include <cstddef>

#include "objfile/filelock.h"
#include "objfile/savefile.h"
#include "platform/graphics.h"

// What the editor holds of its object file from start to save.
struct objectfile {
    char named[PATH_MAX];    // the path as the user gave it, for messages
    char recovery[PATH_MAX]; // .NAME.recovery
    filelock lock;           // keeps a second editor, or an import, out
    fileidentity loaded;     // the file as loaded or last saved
    fileidentity copy;       // the recovery copy as last written or read, or none
    bool idlesavesfile;      // idle edits go to the file itself, not a recovery copy
    bool recovered;          // the objects came from the recovery copy
};

// The sixteen frame interiors as an object file holds them (objectfilesize
// bytes): what a save would write.
void captureobjects(byte *data);

// Paints the sixteen frame interiors from ./OBJECTS.DAT. A missing file is a
// first run: the frames stay colour 0. A file outside the format is refused:
// false, and message says what is wrong with it.
bool loadobjects(char *message, size_t messagesize);

// Takes the lock on the object file at path, then paints the frames from the
// recovery copy when there is one, else from the file as loadobjects does.
// When the file's content differs from what the copy was made from, the
// recovered edits are shown and the file's content is kept beside it. True,
// with message empty or a notice to tell (what was recovered, from where);
// false, with message and nothing changed on disk, when another process
// holds the lock or a file is outside the format. idlesavesfile: where a
// closed window cannot save (a browser tab), unsaved edits go to the file.
bool openobjects(objectfile *file, const char *path, bool idlesavesfile, char *message,
                 size_t messagesize);

// Captures the sixteen frame interiors and replaces ./OBJECTS.DAT with them.
// When that fails the file stays as it is, the objects go to a rescue file,
// and message says why and where the objects are.
bool saveobjects(char *message, size_t messagesize);

// The editor's save, of the file it opened: as above, but the file is not
// replaced when another program replaced or changed it since it was loaded,
// or the lock is lost. Afterwards the recovery copy and the leftovers of
// killed saves are removed. A save that could not keep all of the old
// file's attributes succeeds with message naming them.
bool saveobjects(objectfile *file, char *message, size_t messagesize);

// Writes the unsaved edits where they outlive the run: the recovery copy,
// or the file itself with idlesavesfile. False, with message, when they
// could not be written; a recovery copy left from before is then marked
// older than the edits (it loses its write permission).
bool keepunsavededits(objectfile *file, char *message, size_t messagesize);

// Releases the lock; the files stay as they are.
void unlockobjects(objectfile *file);
