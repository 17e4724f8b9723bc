// The icon: its art holds only the sixteen colours and transparency, and
// each installed size shows it at a whole scale, centred, transparent around.
#include "platform/icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Icon, ArtHoldsOnlyColoursAndTransparency) {
    // Every pixel of the iconart-square art must be a colour index below colourcount or the
    // transparent value.
    for (int y = 0; y < iconart; y++)
        for (int x = 0; x < iconart; x++) {
            byte pixel = iconpixel(x, y);
            EXPECT_TRUE(pixel < colourcount || pixel == icontransparent) << x << ", " << y;
        }
}

TEST(Icon, CornersAreRoundedOff) {
    EXPECT_EQ(iconpixel(0, 0), icontransparent);
    EXPECT_EQ(iconpixel(iconart - 1, 0), icontransparent);
    EXPECT_EQ(iconpixel(0, iconart - 1), icontransparent);
    EXPECT_EQ(iconpixel(iconart - 1, iconart - 1), icontransparent);
}

TEST(Icon, ShowsTheColourStripInOrder) {
    // Row iconart - 2 holds colour 0 at column 0, colour 1 at column 1, and so on up to the last
    // colour.
    for (int colour = 0; colour < colourcount; colour++)
        EXPECT_EQ(iconpixel(colour, iconart - 2), colour);
}

struct sizecase {
    const char *name;
    int size, scale, offset;
};

// scale is the largest whole multiple of the art that fits, and offset is half the space left
// over, rounded down. 50 gives scale 3, 48 pixels and 2 to spare, so offset 1; 17 leaves 1 to
// spare, so offset 0 and the extra column and row fall to the right and below.
const sizecase sizecases[] = {
    {"16 is the art itself", 16, 1, 0},
    {"22 pads 3 each side rather than blur", 22, 1, 3},
    {"24 pads 4 each side", 24, 1, 4},
    {"17: the odd pixel goes right and below", 17, 1, 0},
    {"32 doubles", 32, 2, 0},
    {"48 triples", 48, 3, 0},
    {"50 triples with one pixel each side", 50, 3, 1},
    {"256 is 16 times", 256, 16, 0},
};

TEST(Icon, EachSizeIsTheArtAtAWholeScaleCentred) {
    for (const sizecase &c : sizecases) {
        SCOPED_TRACE(c.name);
        // Prefilled with 0x55, so any pixel that iconimage never writes shows up in the
        // comparison.
        std::vector<byte> image(static_cast<size_t>(c.size) * c.size, 0x55);
        iconimage(c.size, image.data());
        int end = c.offset + iconart * c.scale;
        for (int y = 0; y < c.size; y++)
            for (int x = 0; x < c.size; x++) {
                bool inside = x >= c.offset && x < end && y >= c.offset && y < end;
                byte expected = inside
                                    ? iconpixel((x - c.offset) / c.scale, (y - c.offset) / c.scale)
                                    : icontransparent;
                ASSERT_EQ(image[y * c.size + x], expected) << x << ", " << y;
            }
    }
}

} // namespace
