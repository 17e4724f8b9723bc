// The object file's own contracts, called directly: which files open, which
// sizes and block headers pass, what loading paints into each frame and what
// a plain save writes. The editor's use of them is tested in editor_files_test.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "objfile/objectformat.h"
#include "objfile/objfile.h"
#include "screen/screen.h"
#include "tempdir.h"
#include "testfiles.h"
#include "testscreen.h"

namespace {

// The format's numbers, pinned here rather than taken from the code under test.
constexpr int objects = 16, side = 16;
// 2144 bytes: sixteen blocks of 134, the size the messages below name.
constexpr size_t filebytes = objects * fileblocksize;
const char *const filename = "OBJECTS.DAT";
// Put into every reason buffer before a call; finding it still there means the call wrote no
// reason.
const char *const untouched = "untouched"; // a reason no call should write

// Colours of every object pixel: [objnum][y][x].
using objectset = std::array<std::array<std::array<byte, side>, side>, objects>;

// Objects 0 to 7 sit in the left column of frames and 8 to 15 twenty pixels to the right: object
// 9, x 3 is screen x 150 + 20 + 3 = 173.
int framex(int objnum, int x) {
    return 150 + 20 * (objnum / 8) + x;
}
// Frames are 20 pixels apart down the column, starting at y 1: object 9, y 2 is 1 + 20 * 1 + 2 =
// 23.
int framey(int objnum, int y) {
    return 1 + 20 * (objnum % 8) + y;
}

// The file that holds the objects: bit p of pixel (x, y) of object n is bit
// 7 - x mod 8 of byte 134n + 4 + 8y + 2(3 - p) + x / 8; trailing bytes 00 00.
bytes encodefile(const objectset &set) {
    // Starts all zero, so the two trailing bytes of each block stay 00 00 and the pixel bits need
    // only be ORed in.
    bytes file(filebytes, 0);
    for (int n = 0; n < objects; n++) {
        size_t block = n * fileblocksize;
        // Bytes 0 and 2 hold 0x0F with zero high bytes: width and height words of 15, which the
        // header tests below accept as 16 x 16.
        file[block] = file[block + 2] = 0x0F;
        // Each row takes 8 bytes, two per plane from plane 3 down to plane 0; colour 9 at (13, 2)
        // of object 5 sets bit 0x04 of byte 670 + 20 + 0 + 1 = 691 for plane 3 and of byte 697 for
        // plane 0.
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                for (int plane = 0; plane < 4; plane++)
                    if (set[n][y][x] & (1 << plane))
                        file[block + 4 + 8 * y + 2 * (3 - plane) + x / 8] |= 0x80 >> (x % 8);
    }
    return file;
}

// The lowest descriptor free now: a descriptor left open raises it.
int lowestfreedescriptor() {
    // open takes the lowest free number; closing it at once leaves the table as it was, so
    // comparing the number before and after a call shows a descriptor it leaked.
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

// ---- Round trips -------------------------------------------------------------

struct roundtripcase {
    const char *name;
    // Builds the objects this case writes and expects back.
    objectset (*make)();
};

// Value-initialised, so every pixel of every object is colour 0.
objectset blankset() {
    return objectset{};
}

// Every colour in every object, placed differently in each.
objectset scrambledset() {
    // In row 0 the colour is 3x + 7n mod 16, and as 3 is odd, x from 0 to 15 reaches all sixteen
    // colours in each object.
    objectset set;
    for (int n = 0; n < objects; n++)
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                set[n][y][x] = byte((3 * x + 5 * y + 7 * n + x * y) % 16);
    return set;
}

const roundtripcase roundtripcases[] = {
    {"block n is frame n: left column down, then the right",
     [] {
         objectset set = blankset();
         // Object n gets one pixel in column n, with colour 1 to 15 so it is never the blank 0;
         // for n = 15 that is row 78 mod 16 = 14, colour 1.
         for (int n = 0; n < objects; n++)
             set[n][(5 * n + 3) % side][n] = byte(n % 15 + 1);
         return set;
     }},
    {"x is the column and y the row",
     [] {
         objectset set = blankset();
         // Object 5 has 9 at (13, 2) and 4 at the mirrored (2, 13), so swapping x and y swaps the
         // colours seen.
         set[5][2][13] = 9;
         set[5][13][2] = 4;
         set[12][0][15] = 3;
         return set;
     }},
    {"planes 3 to 0 in order, bit 7 the leftmost pixel",
     [] {
         objectset set = blankset();
         for (int x = 0; x < side; x++) {
             // Row 6 runs colours 0 to 15 left to right and row 9 the reverse, so a swapped plane
             // order or bit order in either byte of a row shows.
             set[14][6][x] = byte(x);
             set[14][9][x] = byte(15 - x);
         }
         return set;
     }},
    {"the first pixel of the first block and the last of the last",
     [] {
         objectset set = blankset();
         // The first pixel bit sits at offset 4 and the last just before the final block's
         // trailing bytes, so an off-by-one at either end of the file shows.
         set[0][0][0] = 9;
         set[15][15][15] = 2;
         return set;
     }},
    {"every colour in every object", scrambledset},
};

// Graphics up with the screen drawn, in a fresh working directory.
class ObjfileTest : public GraphicsTest {
  protected:
    // Entered in SetUp: the load and save calls take no file name, so OBJECTS.DAT is found
    // relative to the working directory.
    tempdir dir{"objfile"};
    screenimage setup; // the screen as setupscreen drew it
    // Reason buffer for the calls, reset to untouched in SetUp.
    char message[512] = {};

    // The snapshot is taken after setupscreen so later checks compare against the freshly drawn
    // screen.
    void SetUp() override {
        GraphicsTest::SetUp();
        dir.enter();
        setupscreen();
        setup = screennow();
        strcpy(message, untouched);
    }

    // Empty when every frame interior shows set, else the first pixel that does not.
    static std::string firstframedifference(const objectset &set, int fromobject = 0) {
        // Reads each interior pixel with getpixel and stops at the first mismatch, so a failure
        // names one pixel instead of flooding the log.
        for (int n = fromobject; n < objects; n++)
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++) {
                    unsigned colour = getpixel(framex(n, x), framey(n, y));
                    if (colour != set[n][y][x])
                        return "object " + std::to_string(n) + " pixel (" + std::to_string(x) +
                               ", " + std::to_string(y) + ") is " + std::to_string(colour) +
                               ", expected " + std::to_string(set[n][y][x]);
                }
        return "";
    }

    // The setup screen with set in the frame interiors from fromobject on;
    // frames before it are taken as they are.
    screenimage expectedscreen(const objectset &set, int fromobject = 0) {
        // Starts from the setup snapshot, so any change outside the frame interiors, such as to
        // the outlines, fails the comparison.
        screenimage expected = setup;
        screenimage now = screennow();
        for (int n = 0; n < objects; n++)
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++) {
                    int sx = framex(n, x), sy = framey(n, y);
                    // Frames before fromobject copy the current screen and so are never checked; a
                    // refusal may have painted them already.
                    at(expected, sx, sy) = n < fromobject ? at(now, sx, sy) : set[n][y][x];
                }
        return expected;
    }
};

TEST_F(ObjfileTest, LoadPaintsEachFrameAndSaveWritesTheSameBytes) {
    for (const roundtripcase &c : roundtripcases) {
        SCOPED_TRACE(c.name);
        // Redraws the screen so each case starts without the previous case's frames.
        setupscreen();
        const objectset set = c.make();
        const bytes file = encodefile(set);
        writebytes(filename, file);
        int freebefore = lowestfreedescriptor();

        ASSERT_TRUE(loadobjects(message, sizeof message)) << message;
        EXPECT_EQ(firstframedifference(set), "");
        EXPECT_SCREEN(screennow(), expectedscreen(set)); // outlines and the rest untouched

        // The save must take every byte from the screen, none from the old file.
        ASSERT_EQ(unlink(filename), 0);
        ASSERT_TRUE(saveobjects(message, sizeof message)) << message;
        EXPECT_EQ(firstbytedifference(readbytes(filename), file), "");
        // A successful save writes no reason.
        EXPECT_STREQ(message, untouched);
        EXPECT_EQ(lowestfreedescriptor(), freebefore) << "a descriptor was left open";
    }
}

// A missing OBJECTS.DAT loads as success with no reason, changes no pixel, and the load creates no
// file in the directory.
TEST_F(ObjfileTest, MissingFileIsAFirstRunThatPaintsNothing) {
    ASSERT_TRUE(loadobjects(message, sizeof message));
    EXPECT_STREQ(message, untouched);
    EXPECT_SCREEN(screennow(), setup);
    EXPECT_EQ(directoryentries(dir.path()), std::vector<std::string>{});
}

// ---- Refusals ------------------------------------------------------------------

struct refusalcase {
    const char *name;
    void (*make)(const bytes &good); // puts the refused OBJECTS.DAT in place
    const char *message;
    int firstunpainted; // frames from this one on must stay as setupscreen left them
};

// The truncated file is 2143 bytes; for the bad header, frames 0 to 5 may already be painted, but
// frame 6 and all after it must stay blank.
const refusalcase refusalcases[] = {
    {"the size is checked before any block is painted",
     [](const bytes &good) { writebytes(filename, bytes(good.begin(), good.end() - 1)); },
     "OBJECTS.DAT: 2143 bytes, expected 2144 (16 blocks of 134)", 0},
    {"a block with a bad header is not painted, nor any after it",
     [](const bytes &good) {
         bytes file = good;
         // Byte 0 of block 6 is the low byte of its width word, so the word becomes 16.
         file[6 * fileblocksize] = 0x10;
         writebytes(filename, file);
     },
     "OBJECTS.DAT: block 6 has width word 16, at most 15", 6},
    {"a directory is not read", [](const bytes &) { mkdir(filename, 0755); },
     "OBJECTS.DAT: Is a directory", 0},
};

TEST_F(ObjfileTest, RefusedFileSaysWhyAndPaintsNoBadBlock) {
    const objectset set = scrambledset();
    for (const refusalcase &c : refusalcases) {
        SCOPED_TRACE(c.name);
        setupscreen();
        // remove_all clears whatever the last case left, a file or a directory.
        std::filesystem::remove_all(filename);
        c.make(encodefile(set));
        // The previous case wrote its reason, so the buffer is reset to tell this one's apart.
        strcpy(message, untouched);
        int freebefore = lowestfreedescriptor();

        EXPECT_FALSE(loadobjects(message, sizeof message));
        EXPECT_STREQ(message, c.message);
        // blankset gives colour 0 for every frame from firstunpainted on; earlier frames are not
        // checked.
        EXPECT_SCREEN(screennow(), expectedscreen(blankset(), c.firstunpainted));
        EXPECT_EQ(lowestfreedescriptor(), freebefore) << "a descriptor was left open";
    }
}

// ---- Opening -------------------------------------------------------------------

struct opencase {
    const char *name;
    void (*make)(); // creates "f" in the working directory, or not
    int error;      // 0: opens
    const char *why;
    // The size expected when the open succeeds.
    long long size;
};

const opencase opencases[] = {
    {"a regular file opens with its size", [] { writebytes("f", bytes(7, 1)); }, 0, "", 7},
    {"an empty file opens: its size is checked elsewhere", [] { writebytes("f", {}); }, 0, "", 0},
    {"a link to a regular file opens the file",
     [] {
         writebytes("target", bytes(3, 1));
         symlink("target", "f");
     },
     0, "", 3},
    {"a missing file is told apart by errno", [] {}, ENOENT, "No such file or directory", 0},
    {"a dangling link is a missing file", [] { symlink("nowhere", "f"); }, ENOENT,
     "No such file or directory", 0},
    {"a directory", [] { mkdir("f", 0755); }, EISDIR, "Is a directory", 0},
    {"a FIFO with no writer does not block the open", [] { mkfifo("f", 0644); }, EINVAL,
     "not a regular file", 0},
    {"a device through a link", [] { symlink("/dev/null", "f"); }, EINVAL, "not a regular file", 0},
};

TEST_F(ObjfileTest, OpenobjectfileOpensRegularFilesOnly) {
    for (const opencase &c : opencases) {
        SCOPED_TRACE(c.name);
        // Both names go, since the link case also leaves a target behind.
        for (const char *name : {"f", "target"})
            std::filesystem::remove_all(name);
        c.make();
        int freebefore = lowestfreedescriptor();
        // -1, so a success that never sets size fails the comparison.
        long long size = -1;
        char why[128];
        strcpy(why, untouched);
        // errno is cleared so the value read after a failure can only come from this call.
        errno = 0;

        // Returns a descriptor with the size, or -1 with errno and a reason; ENOENT is how a
        // missing file, as in a first run, is told from a refused one.
        int fd = openobjectfile("f", &size, why, sizeof why);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << why;
            EXPECT_EQ(size, c.size);
            EXPECT_STREQ(why, untouched);
            // The FIFO guard must not make later reads fail with EAGAIN, nor
            // the descriptor outlive an exec.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            EXPECT_STREQ(why, c.why);
        }
        // Checked on both paths, since a refused open must close anything it opened.
        EXPECT_EQ(lowestfreedescriptor(), freebefore) << "a descriptor was left open";
    }
}

// ---- Format checks ---------------------------------------------------------------

struct sizecase {
    const char *name;
    long long size;
    const char *why; // nullptr: accepted
};

const sizecase sizecases[] = {
    {"sixteen blocks exactly", 2144, nullptr},
    {"empty", 0, "0 bytes, expected 2144 (16 blocks of 134)"},
    {"one byte short", 2143, "2143 bytes, expected 2144 (16 blocks of 134)"},
    {"one byte over", 2145, "2145 bytes, expected 2144 (16 blocks of 134)"},
    {"one block", 134, "134 bytes, expected 2144 (16 blocks of 134)"},
    {"a size past 32 bits is not truncated", 2144 + (1LL << 32),
     "4294969440 bytes, expected 2144 (16 blocks of 134)"},
};

TEST(ObjectFormatTest, FileSizeMustBeSixteenBlocks) {
    for (const sizecase &c : sizecases) {
        SCOPED_TRACE(c.name);
        char why[128];
        strcpy(why, untouched);
        // The call accepts exactly when the row has no reason, and on acceptance the buffer keeps
        // untouched.
        EXPECT_EQ(checkobjectfilesize(c.size, why, sizeof why), c.why == nullptr);
        EXPECT_STREQ(why, c.why ? c.why : untouched);
    }
}

struct headercase {
    const char *name;
    // Two little-endian 16-bit words, width then height: 0x0F 0x01 is 0x010F = 271, and 0x0F 0x80
    // is 0x800F = 32783.
    byte header[4];
    int objnum;
    const char *why; // nullptr: accepted
};

const headercase headercases[] = {
    {"16 x 16", {0x0F, 0x00, 0x0F, 0x00}, 0, nullptr},
    {"1 x 1: smaller blocks are in the format", {0x00, 0x00, 0x00, 0x00}, 1, nullptr},
    {"16 wide, 1 high", {0x0F, 0x00, 0x00, 0x00}, 2, nullptr},
    {"width word 16", {0x10, 0x00, 0x0F, 0x00}, 3, "block 3 has width word 16, at most 15"},
    {"height word 16", {0x0F, 0x00, 0x10, 0x00}, 4, "block 4 has height word 16, at most 15"},
    {"width word's high byte",
     {0x0F, 0x01, 0x0F, 0x00},
     5,
     "block 5 has width word 271, at most 15"},
    {"height word's high byte",
     {0x0F, 0x00, 0x0F, 0x80},
     14,
     "block 14 has height word 32783, at most 15"},
    {"both too large: the width is named",
     {0xFF, 0xFF, 0x28, 0x00},
     15,
     "block 15 has width word 65535, at most 15"},
};

TEST(ObjectFormatTest, BlockHeaderWordsMustBeAtMost15) {
    for (const headercase &c : headercases) {
        SCOPED_TRACE(c.name);
        // Only the header is there: the check must read nothing past it.
        std::vector<byte> block(c.header, c.header + 4);
        char why[128];
        strcpy(why, untouched);
        EXPECT_EQ(checkobjectheader(block.data(), c.objnum, why, sizeof why), c.why == nullptr);
        EXPECT_STREQ(why, c.why ? c.why : untouched);
    }
}

// A buffer of n bytes takes n - 1 characters and the terminator: size 10 gives "2143 byte", size 6
// gives "block", and the byte at index n stays 'Z'.
TEST(ObjectFormatTest, ReasonsAreCutToTheBufferGiven) {
    char why[16];
    memset(why, 'Z', sizeof why);
    EXPECT_FALSE(checkobjectfilesize(2143, why, 10));
    EXPECT_STREQ(why, "2143 byte");
    EXPECT_EQ(why[10], 'Z');
    const byte header[] = {0x10, 0x00, 0x0F, 0x00};
    memset(why, 'Z', sizeof why);
    EXPECT_FALSE(checkobjectheader(header, 3, why, 6));
    EXPECT_STREQ(why, "block");
    EXPECT_EQ(why[6], 'Z');
}

struct datacase {
    const char *name;
    size_t size;     // of the data given
    size_t badword;  // offset of a header byte set to 0x10, or 0 for none
    const char *why; // nullptr: accepted
};

// Offset 2 is the low byte of block 0's height word and 15 * 134 the low byte of block 15's width
// word.
const datacase datacases[] = {
    {"sixteen good blocks", filebytes, 0, nullptr},
    {"one byte short, a bad header too: the size is told first", filebytes - 1, 2,
     "2143 bytes, expected 2144 (16 blocks of 134)"},
    {"the first bad header, in block 0", filebytes, 0 * fileblocksize + 2,
     "block 0 has height word 16, at most 15"},
    {"the last block's header is read too", filebytes, 15 * fileblocksize,
     "block 15 has width word 16, at most 15"},
};

TEST(ObjectFormatTest, ObjectDataIsCheckedWholeInOneLoop) {
    for (const datacase &c : datacases) {
        SCOPED_TRACE(c.name);
        bytes data = encodefile(objectset{});
        // A badword of 0 means none, so no row can corrupt offset 0 itself.
        if (c.badword != 0)
            data[c.badword] = 0x10;
        char why[128];
        strcpy(why, untouched);
        // The size is passed apart from the buffer, so the short case reads the full encoding but
        // must report the size before the bad header at offset 2.
        EXPECT_EQ(checkobjectdata(data.data(), (long long)c.size, why, sizeof why),
                  c.why == nullptr);
        EXPECT_STREQ(why, c.why ? c.why : untouched);
    }
}

struct linecase {
    const char *name;
    std::string text;
    bool recoveryline;
};

// The mark is 22 characters, so 22 + 232 + the newline = 255 bytes is accepted and 256 is refused.
const linecase linecases[] = {
    {"the editor's line", "spritedit recovery of hero.dat: exists 1 size 2144 contents 00\n", true},
    {"no end of line", "spritedit recovery of hero.dat: exists 1", false},
    {"two lines", "spritedit recovery of a\nb\n", false},
    {"another program's line", "my notes\n", false},
    {"the mark alone is no line", "spritedit recovery of ", false},
    {"as long as a line may be", "spritedit recovery of " + std::string(232, 'x') + "\n", true},
    {"longer than a line may be", "spritedit recovery of " + std::string(233, 'x') + "\n", false},
};

TEST(ObjectFormatTest, ARecoveryLineIsOneLineWithTheMark) {
    for (const linecase &c : linecases) {
        SCOPED_TRACE(c.name);
        // The text is given as bytes with its length, so no terminator is read.
        EXPECT_EQ(isrecoveryline(reinterpret_cast<const byte *>(c.text.data()), c.text.size()),
                  c.recoveryline);
    }
}

} // namespace
