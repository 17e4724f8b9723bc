// The browser edition's object files in memory, held against the desktop
// editor itself: an upload is refused exactly when the editor refuses the
// file, with its words; a download is byte for byte the file the editor saves
// after loading the same one.
#include "web/objectbytes.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "objfile/objectformat.h"
#include "objfile/objfile.h"
#include "platform/graphics.h"
#include "platform/imageblock.h"
#include "screen/screen.h"
#include "scripted.h"
#include "tempdir.h"
#include "testfiles.h"
#include "testscreen.h"

namespace {

// Sixteen 16 x 16 blocks of scrambled pixels with scrambled trailing bytes.
bytes scrambledfile() {
    bytes file(objectfilesize);
    unsigned state = 2024;
    for (size_t i = 0; i < file.size(); i++) {
        state = state * 1103515245 + 12345;
        file[i] = byte(state >> 16);
    }
    for (int objnum = 0; objnum < objectcount; objnum++)
        setblockheader(&file[objnum * objectblocksize], objectside, objectside);
    return file;
}

bytes withheader(bytes file, int objnum, unsigned widthword, unsigned heightword) {
    byte *block = &file[objnum * objectblocksize];
    block[0] = byte(widthword), block[1] = byte(widthword >> 8);
    block[2] = byte(heightword), block[3] = byte(heightword >> 8);
    return file;
}

bytes resized(bytes file, size_t size) {
    file.resize(size, 0x5A);
    return file;
}

struct uploadcase {
    const char *name;
    bytes file;
};

// Each kind of file the editor refuses, and the shapes it takes.
const uploadcase uploadcases[] = {
    {"whole file of 16 x 16 blocks", scrambledfile()},
    {"smaller blocks are inside the format", withheader(scrambledfile(), 3, 7, 0)},
    {"one byte short", resized(scrambledfile(), objectfilesize - 1)},
    {"one byte long", resized(scrambledfile(), objectfilesize + 1)},
    {"empty file", bytes()},
    {"one block only", resized(scrambledfile(), objectblocksize)},
    {"width word 16 in the first block", withheader(scrambledfile(), 0, 16, 15)},
    {"height word 16 in the last block", withheader(scrambledfile(), 15, 15, 16)},
    {"high byte of a width word set", withheader(scrambledfile(), 5, 0x100 + 3, 15)},
    {"both words too big names the width", withheader(scrambledfile(), 9, 40, 50)},
};

// The editor's own verdict: loadobjects on the file as OBJECTS.DAT.
bool editorloads(const bytes &file, std::string *message) {
    tempdir dir("upload");
    writebytes(dir / "OBJECTS.DAT", file);
    dir.enter();
    startgraphics();
    setupscreen();
    char text[512] = "";
    bool loaded = loadobjects(text, sizeof text);
    closegraph();
    *message = text;
    return loaded;
}

TEST(UploadCheck, RefusesWhatTheEditorRefusesInItsWords) {
    for (const uploadcase &c : uploadcases) {
        SCOPED_TRACE(c.name);
        std::string editormessage;
        bool editorloaded = editorloads(c.file, &editormessage);
        char why[256] = "";
        bool accepted = checkobjectdata(c.file.data(), (long long)c.file.size(), why, sizeof why);
        EXPECT_EQ(accepted, editorloaded);
        std::string expected = editorloaded ? "" : std::string("OBJECTS.DAT: ") + why;
        EXPECT_EQ(expected, editormessage);
    }
}

// The file the editor saves on Escape after loading file (none: a first run).
bytes editorsaves(const bytes *file) {
    tempdir dir("saved");
    if (file != nullptr)
        writebytes(dir / "OBJECTS.DAT", *file);
    dir.enter();
    scriptkeys({});
    EXPECT_EQ(spritedit(), 0);
    return readbytes(dir / "OBJECTS.DAT");
}

struct savedcase {
    const char *name;
    bytes file;
};

// Blocks smaller than the object leave the rest colour 0 and drop the bits
// past their width; every trailing pair is saved as 00 00.
const savedcase savedcases[] = {
    {"16 x 16 blocks with scrambled trailing bytes", scrambledfile()},
    {"8 x 16 block", withheader(scrambledfile(), 0, 7, 15)},
    {"1 x 1 block", withheader(scrambledfile(), 6, 0, 0)},
    {"16 x 3 block", withheader(scrambledfile(), 15, 15, 2)},
    {"13 x 11 block, padding bits past the width", withheader(scrambledfile(), 8, 12, 10)},
};

TEST(SavedObjectBytes, AreWhatTheEditorSavesAfterLoading) {
    for (const savedcase &c : savedcases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstbytedifference(savedobjects(&c.file), editorsaves(&c.file)), "");
    }
}

TEST(SavedObjectBytes, OfNoFileAreTheFirstRunsBlankObjects) {
    EXPECT_EQ(firstbytedifference(savedobjects(nullptr), editorsaves(nullptr)), "");
}

} // namespace
