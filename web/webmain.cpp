// The browser edition's program. OBJECTS.DAT lives in a directory in memory,
// the current one, which the page fills from its storage before the program
// starts and stores after each save, so the editor loads and saves it exactly
// as on the desktop; unsaved edits are saved to it soon after they are made,
// since a tab can be closed without a save. After each run the page shows how
// it ended and waits to be asked for another; an upload replaces the file in
// between. The exported functions answer the page's buttons.
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/editor.h"
#include "objfile/objectformat.h"
#include "objfile/objfile.h"
#include "objfile/savefile.h"
#include "tools/sheet.h"
#include "web/objectbytes.h"

namespace {

constexpr const char *programname = "spritedit";

// The page's buffers: an upload coming in, the objects going out, the sheet.
struct pagebuffers {
    byte upload[objectfilesize];
    byte pending[objectfilesize]; // a checked upload, until it is written
    bool uploadwaiting;
    bytes objects;
    indexedimage sheet;
    char why[256];
};

pagebuffers page;

} // namespace

// The page's side, in JavaScript (clang-format would break its arrows).
// clang-format off

// Tells the page how a run ended (its exit status) and sleeps until the page
// asks for another run.
EM_ASYNC_JS(void, awaitnextrun, (int status), { await Module.editorended(status); });

// clang-format on

namespace {

// Replaces OBJECTS.DAT with objects; on failure says why.
bool writeobjectfile(const byte objects[objectfilesize]) {
    savefile file;
    if (beginsave(objectfilename, &file, page.why, sizeof page.why) &&
        writesave(&file, objects, objectfilesize, page.why, sizeof page.why) &&
        finishsave(&file, page.why, sizeof page.why))
        return true;
    abandonsave(&file);
    std::fprintf(stderr, "%s: cannot save %s: %s\n", programname, objectfilename, page.why);
    return false;
}

void writeupload() {
    page.uploadwaiting = false;
    writeobjectfile(page.pending);
}

// page.why is "path: why"; false.
bool refusefile(const char *path, const char *why) {
    std::snprintf(page.why, sizeof page.why, "%s: %s", path, why);
    return false;
}

// Reads the sixteen blocks of path and checks them as the editor does.
// exists says whether there is such a file. Returns false with page.why for
// one the editor refuses.
bool readblocks(const char *path, bytes *objects, bool *exists) {
    char why[sizeof page.why];
    long long size = 0;
    int fd = openobjectfile(path, &size, why, sizeof why);
    *exists = fd >= 0;
    if (fd < 0)
        return errno == ENOENT || refusefile(path, why);
    bool sized = checkobjectfilesize(size, why, sizeof why);
    objects->resize(objectfilesize);
    ssize_t got = sized ? read(fd, objects->data(), objectfilesize) : 0;
    close(fd);
    if (!sized)
        return refusefile(path, why);
    if (got != objectfilesize)
        return refusefile(path, "file shrank while read");
    return checkobjectdata(objects->data(), objectfilesize, why, sizeof why) ||
           refusefile(path, why);
}

// The objects as stored; no file is a first run's blank objects.
bool readstoredobjects(bytes *objects, bool *exists) {
    return readblocks(objectfilename, objects, exists);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int webobjectfilesize() {
    return objectfilesize;
}

EMSCRIPTEN_KEEPALIVE byte *webuploadbuffer() {
    return page.upload;
}

// Checks an upload of size bytes, of which the upload buffer holds the first
// (at most a file's worth). Returns null when it is accepted to replace
// OBJECTS.DAT, else why it is refused.
EMSCRIPTEN_KEEPALIVE const char *webacceptupload(double size) {
    if (!checkobjectdata(page.upload, (long long)size, page.why, sizeof page.why))
        return page.why;
    std::copy(page.upload, page.upload + objectfilesize, page.pending);
    page.uploadwaiting = true;
    return nullptr;
}

// The stored objects as the editor saves them, into webobjects(); null, or
// why a stored file is refused ("OBJECTS.DAT: 1340 bytes, ...").
EMSCRIPTEN_KEEPALIVE const char *webreadobjects() {
    bytes stored;
    bool exists = false;
    if (!readstoredobjects(&stored, &exists))
        return page.why;
    page.objects = savedobjects(exists ? &stored : nullptr);
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE const byte *webobjects() {
    return page.objects.data();
}

// The grid sheet of webobjects() as colour indices, as spritetool draws it
// unscaled; the page paints it in the canvas's colours.
EMSCRIPTEN_KEEPALIVE const byte *websheet() {
    page.sheet = drawsheet(page.objects, sheetlayout::grid);
    return page.sheet.pixels.data();
}

EMSCRIPTEN_KEEPALIVE int websheetwidth() {
    return page.sheet.width;
}

EMSCRIPTEN_KEEPALIVE int websheetheight() {
    return page.sheet.height;
}

} // extern "C"

int main() {
    // Emscripten's libc starts with umask 0777: a new OBJECTS.DAT would be
    // saved with no permissions and be unreadable in the next run.
    umask(022);
    for (;;) {
        // A tab can close without a save: idle edits go to the file itself.
        int status = spritedit(objectfilename, true);
        if (!page.uploadwaiting)
            awaitnextrun(status);
        if (page.uploadwaiting)
            writeupload();
    }
}
