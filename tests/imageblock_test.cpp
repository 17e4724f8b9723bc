// Image blocks on screen: the exact bytes getimage stores, and exactly which
// pixels putimage paints, with the screen prefilled so stray writes show.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/imageblock.h"
#include "testfiles.h"
#include "testscreen.h"

namespace {

constexpr int side = 16;
// 4 header bytes, 16 rows of 8 bitmap bytes, and 2 trailing bytes that getimage leaves alone: 4 +
// 128 + 2.
constexpr size_t fullblock = 134;
constexpr byte untouched = 0xA5; // block bytes getimage must not write

// Every test starts from a screen filled with sentinel, so any pixel a call paints by mistake
// differs from the expected image.
class ImageBlockTest : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        fillscreen(sentinel);
    }
};

// Every colour but the sentinel, in a pattern that changes under mirroring or
// swapping x and y.
byte fixturecolour(long long x, long long y) {
    // The values 0 to 14, with those at or above sentinel moved up one, give the fifteen colours
    // other than sentinel; (2, 3) gives 6 + 15 + 6 = 27, which is 12 before the shift.
    byte colour = byte((3 * x + 5 * y + x * y) % 15);
    return colour >= sentinel ? colour + 1 : colour;
}

// screen is row-major, screenwidth pixels a row: the framebuffer or an image.
void paintfixture(byte *screen, int left, int top, int width, int height) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            screen[(top + y) * screenwidth + left + x] = fixturecolour(x, y);
}

byte *framebuffer() {
    return &platform.framebuffer[0][0];
}

struct pixel {
    int x, y;
    byte colour;
};

struct layoutcase {
    const char *name;
    int fill; // every pixel's colour, or -1 for colour x in column x
    std::vector<pixel> pixels;
    std::array<byte, 8> row; // each stored pixel row: planes 3, 2, 1, 0
    // Offsets into the block with the byte expected there, which override the row pattern in cases
    // that place single pixels.
    std::vector<std::pair<size_t, byte>> changed;
};

// With colour x in column x, plane 3 is set for x 8 to 15, giving 0x00 0xFF, and plane 0 for odd
// x, giving 0x55 0x55. Pixel (0,0) in colour 9 sets planes 3 and 0, bytes 4 and 10; (8,1) in
// colour 4 is plane 2's second byte of row 1, byte 12 + 3 = 15.
const layoutcase layoutcases[] = {
    {"colour 0 leaves every plane clear", 0, {}, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"colour 15 sets every plane", 15, {}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
    {"colour 1 is plane 0, stored last", 1, {}, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, {}},
    {"colour 8 is plane 3, stored first", 8, {}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {}},
    {"bit 7 is the leftmost pixel", -1, {}, {0x00, 0xFF, 0x0F, 0x0F, 0x33, 0x33, 0x55, 0x55}, {}},
    {"pixel (0,0) is bit 7, first byte", 0, {{0, 0, 9}}, {}, {{4, 0x80}, {10, 0x80}}},
    {"pixel (15,15) is bit 0 of the last pixel byte", 0, {{15, 15, 2}}, {}, {{129, 0x01}}},
    {"pixel (8,1) is not stored as (1,8)", 0, {{8, 1, 4}}, {}, {{15, 0x80}}},
};

TEST_F(ImageBlockTest, GetimageStoresTheBlockLayout) {
    // Lefts that are not multiples of 8 check that the stored bytes start at the block's own first
    // column, not at a multiple of 8 on screen.
    const int lefts[] = {150, 170}; // neither a multiple of 8
    for (const layoutcase &c : layoutcases)
        for (int left : lefts) {
            SCOPED_TRACE(std::string(c.name) + ", left " + std::to_string(left));
            const int top = 41;
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++)
                    platform.framebuffer[top + y][left + x] = byte(c.fill < 0 ? x : c.fill);
            for (const pixel &p : c.pixels)
                platform.framebuffer[top + p.y][left + p.x] = p.colour;

            bytes expected(fullblock, untouched);
            // Width and height minus one, as little-endian 16-bit words: 15 and 15 for a 16 x 16
            // block.
            const byte header[] = {0x0F, 0x00, 0x0F, 0x00};
            std::copy(header, header + 4, expected.begin());
            for (int y = 0; y < side; y++)
                std::copy(c.row.begin(), c.row.end(), expected.begin() + 4 + 8 * y);
            for (const auto &[offset, value] : c.changed)
                expected[offset] = value;

            ASSERT_EQ(imagesize(left, top, left + side - 1, top + side - 1), fullblock);
            bytes block(fullblock, untouched);
            // block is prefilled with untouched, so the two trailing bytes left untouched in
            // expected show that getimage does not write them.
            getimage(left, top, left + side - 1, top + side - 1, block.data());
            EXPECT_EQ(firstbytedifference(block, expected), "");
        }
}

struct roundtripcase {
    const char *name;
    int width, height;
    int fromx, fromy, tox, toy;
    size_t size;
};

// 11 x 3 takes two bytes per plane row and eight per pixel row, so 4 + 24 + 2 = 30.
const roundtripcase roundtripcases[] = {
    {"object-sized block between unaligned columns", 16, 16, 170, 61, 403, 217, 134},
    {"odd width: bits past the last pixel captured as 0", 11, 3, 5, 330, 601, 203, 30},
};

TEST_F(ImageBlockTest, PutimageGivesBackWhatGetimageTook) {
    for (const roundtripcase &c : roundtripcases) {
        SCOPED_TRACE(c.name);
        fillscreen(sentinel);
        paintfixture(framebuffer(), c.fromx, c.fromy, c.width, c.height);
        ASSERT_EQ(imagesize(c.fromx, c.fromy, c.fromx + c.width - 1, c.fromy + c.height - 1),
                  c.size);
        bytes taken(c.size);
        getimage(c.fromx, c.fromy, c.fromx + c.width - 1, c.fromy + c.height - 1, taken.data());

        // The buffer's size is passed so that putimage can stop at its end.
        putimage(c.tox, c.toy, taken.data(), COPY_PUT, taken.size());
        screenimage expected = filledimage(sentinel);
        paintfixture(expected.data(), c.fromx, c.fromy, c.width, c.height);
        // The source stays in place, so the expected screen holds the fixture at both places.
        paintfixture(expected.data(), c.tox, c.toy, c.width, c.height);
        EXPECT_SCREEN(screennow(), expected);

        // Bits past the last pixel of each plane row are captured as 0.
        const size_t rowbytes = (c.width + 7) / 8;
        // For width 11, 11 % 8 = 3 and 0xFF >> 3 = 0x1F, the five low bits past the eleventh pixel
        // in the last byte of each plane row. The loop starts at byte 5 and steps by 2, and it is
        // skipped when the width is a multiple of 8.
        const byte padding = byte(0xFF >> (c.width % 8));
        for (size_t last = 4 + rowbytes - 1; c.width % 8 != 0 && last < c.size - 2;
             last += rowbytes)
            EXPECT_EQ(taken[last] & padding, 0) << "byte " << last;

        bytes retaken(c.size);
        getimage(c.tox, c.toy, c.tox + c.width - 1, c.toy + c.height - 1, retaken.data());
        taken.resize(c.size - 2); // the trailing bytes are not captured
        retaken.resize(c.size - 2);
        EXPECT_EQ(firstbytedifference(retaken, taken), "");
    }
}

TEST_F(ImageBlockTest, SmallBlockPaintsOnlyItsOwnWidthAndHeight) {
    // 5 x 3, one byte per plane row; the three bits past the fifth pixel are
    // set in every plane, so painting them would show colour 15.
    const bytes block = {0x04, 0x00, 0x02, 0x00,  // width word 4, height word 2
                         0x07, 0x1F, 0x67, 0xAF,  // colours 1 2 3 4 5
                         0xFF, 0x0F, 0x37, 0x57,  // colours 8 9 10 11 12
                         0xA7, 0xAF, 0xAF, 0x8F}; // colours 15 0 14 0 7
    // These are read from the block: pixel 4 of row 0 has bits in plane 2 (0x1F) and plane 0
    // (0xAF), so it is colour 5.
    const byte colours[3][5] = {{1, 2, 3, 4, 5}, {8, 9, 10, 11, 12}, {15, 0, 14, 0, 7}};
    // Trailing bytes of all zeros or all ones must not change what is painted.
    const byte trailers[][2] = {{0x00, 0x00}, {0xFF, 0xFF}};
    for (const auto &trailer : trailers) {
        SCOPED_TRACE("trailing bytes " + std::to_string(trailer[0]));
        fillscreen(sentinel);
        bytes withtrailer = block;
        withtrailer.insert(withtrailer.end(), trailer, trailer + 2);
        putimage(301, 101, withtrailer.data(), COPY_PUT, withtrailer.size());

        screenimage expected = filledimage(sentinel);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                at(expected, 301 + x, 101 + y) = colours[y][x];
        EXPECT_SCREEN(screennow(), expected);
    }
}

// Any two opposite corners name the same rectangle.
struct cornercase {
    const char *name;
    bool swapx, swapy;
};

const cornercase cornercases[] = {
    {"right before left", true, false},
    {"bottom before top", false, true},
    {"bottom-right before top-left", true, true},
};

TEST_F(ImageBlockTest, GetimageTakesItsCornersInEitherOrder) {
    // The same 11 x 3 block and 30-byte size as in the round-trip case.
    const int left = 203, top = 77, right = 213, bottom = 79; // 11 x 3
    const size_t size = 30;
    paintfixture(framebuffer(), left, top, right - left + 1, bottom - top + 1);
    bytes ordered(size, untouched);
    getimage(left, top, right, bottom, ordered.data());
    for (const cornercase &c : cornercases) {
        SCOPED_TRACE(c.name);
        int x1 = c.swapx ? right : left, x2 = c.swapx ? left : right;
        int y1 = c.swapy ? bottom : top, y2 = c.swapy ? top : bottom;
        EXPECT_EQ(imagesize(x1, y1, x2, y2), size);
        bytes block(size, untouched);
        getimage(x1, y1, x2, y2, block.data());
        EXPECT_EQ(firstbytedifference(block, ordered), "");
    }
}

struct clipcase {
    const char *name;
    int left, top;
    // Header words written over the fixture's own header, and the length the buffer is cut to.
    unsigned widthword, heightword;
    size_t bitmapsize;
    int rows; // pixel rows of the 16-wide fixture that get painted, before clipping
};

// A 16-wide row takes 4 planes of 2 bytes, so 129 bytes hold the header and 15 rows (124 bytes)
// but not a 16th (132). Width word 0xFFFF means 65536 pixels, 8192 bytes per plane row, so not one
// whole row fits in 130 bytes.
const clipcase clipcases[] = {
    {"off the left edge keeps the right-hand columns", -5, 100, 15, 15, 134, 16},
    {"off the top keeps the lower rows", 200, -7, 15, 15, 134, 16},
    {"off the right edge keeps the left-hand columns", 630, 100, 15, 15, 134, 16},
    {"off the bottom keeps the upper rows", 300, 340, 15, 15, 134, 16},
    {"over the top-left corner", -3, -3, 15, 15, 134, 16},
    {"over the bottom-right corner", 633, 345, 15, 15, 134, 16},
    {"ending just left of the screen paints nothing", -16, 50, 15, 15, 134, 16},
    {"just below the screen paints nothing", 0, 350, 15, 15, 134, 16},
    {"INT_MAX corner does not overflow", INT_MAX, INT_MAX, 15, 15, 134, 16},
    {"INT_MIN corner does not overflow", INT_MIN, INT_MIN, 15, 15, 134, 16},
    {"height word 0xFFFF paints the 16 rows the buffer holds", 10, 10, 15, 0xFFFF, 134, 16},
    {"width and height words 0xFFFF paint nothing", 10, 10, 0xFFFF, 0xFFFF, 134, 0},
    {"a buffer cut mid-row paints whole rows only", 10, 10, 15, 15, 129, 15},
    {"a buffer shorter than the header paints nothing", 10, 10, 15, 15, 3, 0},
};

TEST_F(ImageBlockTest, PutimageClipsToScreenAndBuffer) {
    paintfixture(framebuffer(), 0, 0, side, side);
    bytes fixture(fullblock);
    getimage(0, 0, side - 1, side - 1, fixture.data());
    for (const clipcase &c : clipcases) {
        SCOPED_TRACE(c.name);
        fillscreen(sentinel);
        // Exactly bitmapsize bytes on the heap, so a read past them is caught.
        bytes block(fixture.begin(), fixture.begin() + c.bitmapsize);
        // A buffer under four bytes has no header to overwrite and is passed as it is.
        if (block.size() >= 4) {
            block[0] = byte(c.widthword);
            block[1] = byte(c.widthword >> 8);
            block[2] = byte(c.heightword);
            block[3] = byte(c.heightword >> 8);
        }
        putimage(c.left, c.top, block.data(), COPY_PUT, block.size());

        screenimage expected = filledimage(sentinel);
        for (int y = 0; y < screenheight; y++)
            for (int x = 0; x < screenwidth; x++) {
                // long long, so that x - INT_MIN and blocks at the INT_MAX corner cannot overflow
                // while the expected screen is built.
                long long blockx = x - (long long)c.left, blocky = y - (long long)c.top;
                // Looping only over screen pixels clips the expected image to the screen.
                if (blockx >= 0 && blockx < side && blocky >= 0 && blocky < c.rows)
                    at(expected, x, y) = fixturecolour(blockx, blocky);
            }
        EXPECT_SCREEN(screennow(), expected);
    }
}

// A 5 x 3 block; only the header matters to the checks.
byte smallblock[blocksize(5, 3)] = {0x04, 0x00, 0x02, 0x00};

struct misusecase {
    const char *name;
    void (*misuse)();
};

// Each would read or write a byte of another plane row, or past the block.
const misusecase misusecases[] = {
    {"column past the width", [] { blockpixel(smallblock, 5, 5, 0); }},
    {"negative column", [] { blockpixel(smallblock, 5, -1, 0); }},
    {"row past the height", [] { blockpixel(smallblock, 5, 0, 3); }},
    {"width other than the header's", [] { blockpixel(smallblock, 8, 6, 0); }},
    {"setting a row past the height", [] { setblockpixel(smallblock, 5, 4, 3, 1); }},
    {"setting a column past the width", [] { setblockpixel(smallblock, 5, 5, 2, 1); }},
    {"colour 16", [] { setblockpixel(smallblock, 5, 0, 0, 16); }},
    {"width 0", [] { setblockheader(smallblock, 0, 3); }},
    {"height beyond the sixteen-bit word", [] { setblockheader(smallblock, 5, 0x10001); }},
};

TEST(ImageBlockDeathTest, PixelsOutsideTheBlockAreAsserted) {
#ifdef NDEBUG
    // Without asserts the misuses would not die, so the test is skipped.
    GTEST_SKIP() << "asserts are compiled out";
#endif
    // blockpixel takes the block, its width, then x and y; (4, 2) is the last pixel and reads 0
    // from the zeroed bitmap.
    ASSERT_EQ(blockpixel(smallblock, 5, 4, 2), 0); // the last pixel is inside
    for (const misusecase &c : misusecases) {
        SCOPED_TRACE(c.name);
        // Each misuse must die with a message containing Assertion, which a failed assert prints.
        EXPECT_DEATH(c.misuse(), "Assertion");
    }
}

} // namespace
