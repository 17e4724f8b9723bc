// The browser edition's program. OBJECTS.DAT lives in the browser's
// IndexedDB, mounted as the current directory, so the editor loads and saves
// it exactly as on the desktop; edits are saved to it a second after the keys
// go idle, since a tab can be closed without a save. After each run the page shows how it
// ended and waits to be asked for another; an upload replaces the file in
// between. The exported functions answer the page's buttons.
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "editor/editor.h"
#include "objfile/objectformat.h"
#include "objfile/objfile.h"
#include "objfile/savefile.h"
#include "tools/sheet.h"
#include "web/objectbytes.h"

namespace {

constexpr const char *storagedir = "/objects";
constexpr const char *programname = "spritedit";
constexpr uint32_t opaque = 0xFF000000;

// The page's buffers: an upload coming in, the objects going out, the sheet.
struct pagebuffers {
    byte upload[objectfilesize];
    byte pending[objectfilesize]; // a checked upload, until it is written
    bool uploadwaiting;
    bytes objects;
    indexedimage sheet;
    std::vector<uint32_t> sheetcolours;
    char why[256];
};

pagebuffers page;

} // namespace

// The page's side, in JavaScript (clang-format would break its arrows).
// clang-format off

// Mounts IndexedDB at dir and reads what it holds; 0 when the browser has no
// storage to give (private windows of some browsers).
EM_ASYNC_JS(int, mountstorage, (const char *dir), {
    const path = UTF8ToString(dir);
    FS.mkdir(path);
    FS.mount(IDBFS, {}, path);
    return await new Promise((resolve) => FS.syncfs(true, (error) => resolve(error ? 0 : 1)));
});

// The page's buttons may reach the stored objects from now on.
EM_JS(void, tellstorageready, (), {
    Module.storageready();
});

// Writes what changed in the mounted files back to IndexedDB.
EM_ASYNC_JS(void, syncstorage, (), {
    await new Promise((resolve) => FS.syncfs(false, resolve));
});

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

uint32_t imagecolour(uint32_t rgb) {
    uint32_t red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return opaque | blue << 16 | green << 8 | red;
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
    return checkobjectbytes(objects->data(), objectfilesize, why, sizeof why) ||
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
    if (!checkobjectbytes(page.upload, (long long)size, page.why, sizeof page.why))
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

// The grid sheet of webobjects() in RGBA, as spritetool draws it unscaled.
EMSCRIPTEN_KEEPALIVE const uint32_t *websheet() {
    page.sheet = drawsheet(page.objects, sheetlayout::grid);
    colourtable colours = editorcolours();
    page.sheetcolours.clear();
    for (byte index : page.sheet.pixels)
        page.sheetcolours.push_back(imagecolour(colours[index]));
    return page.sheetcolours.data();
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
    // saved with no permissions and be unreadable after a reload.
    umask(022);
    if (!mountstorage(storagedir))
        std::fprintf(stderr, "%s: this browser gives no storage: objects are lost on reload\n",
                     programname);
    chdir(storagedir);
    tellstorageready();
    for (;;) {
        // A tab can close without a save: idle edits go to the file itself.
        int status = spritedit(objectfilename, true);
        if (!page.uploadwaiting)
            awaitnextrun(status);
        if (page.uploadwaiting)
            writeupload();
    }
}
