// The scale a window opens at: the largest whole one within 85 % of the
// usable desktop each way, never below 1.
#include "platform/present.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// One row of the table: a usable desktop width and height in pixels, the scale openingscale must
// return for them, and a name that labels the row if it fails.
struct scalecase {
    const char *name;
    int width, height, expected;
};

// The rows one pixel apart pin the 3x boundary from both sides: 2259 by 1236 still reaches 3x, and
// one pixel less of either size drops it to 2x.
const scalecase scalecases[] = {
    {"1080p opens at 2x", 1920, 1080, 2},
    {"4K opens at 5x, not 2x", 3840, 2160, 5},
    {"a panel's height taken off 4K still gives 5x", 3840, 2112, 5},
    {"1440p opens at 3x", 2560, 1440, 3},
    {"a 1366x768 laptop with a panel gets 1x (2x would not fit 85 %)", 1366, 740, 1},
    {"just enough width and height for 3x", 2259, 1236, 3},
    {"one pixel short of the width for 3x", 2258, 1236, 2},
    {"one pixel short of the height for 3x", 2259, 1235, 2},
    {"a tall portrait screen is held by its width", 1080, 1920, 1},
    {"smaller than the screen still opens at 1x", 320, 200, 1},
    {"a zero-sized desktop gives 1x", 0, 0, 1},
    {"negative sizes give 1x", -640, -350, 1},
    {"a huge desktop does not overflow", INT_MAX, INT_MAX, 2852126},
};

TEST(OpeningScale, LargestWholeScaleWithin85Percent) {
    for (const scalecase &c : scalecases) {
        // All rows share one test, so SCOPED_TRACE adds the row's name to any failure reported in
        // this pass.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openingscale(c.width, c.height), c.expected);
    }
}

} // namespace
