// Helpers for tests that draw: graphics set up over the scripted window, a
// sentinel-filled screen, and whole-screen comparisons that name the first
// pixel that differs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/platformstate.h"

// A colour no drawing under test uses, so any stray write shows.
constexpr byte sentinel = 6;

using screenimage = std::vector<byte>;

inline void startgraphics() {
    registerbgidriver(EGAVGA_driver);
    int driver = EGA, mode = EGAHI;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
}

inline screenimage screennow() {
    const byte *pixels = &platform.framebuffer[0][0];
    return screenimage(pixels, pixels + screenwidth * screenheight);
}

inline screenimage filledimage(byte colour) {
    return screenimage(screenwidth * screenheight, colour);
}

inline void fillscreen(byte colour) {
    memset(platform.framebuffer, colour, sizeof platform.framebuffer);
}

inline byte &at(screenimage &image, int x, int y) {
    return image[y * screenwidth + x];
}

inline void setrect(screenimage &image, int left, int top, int right, int bottom, byte colour) {
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            at(image, x, y) = colour;
}

// Empty when the images agree, else the first difference.
inline std::string firstdifference(const screenimage &actual, const screenimage &expected) {
    for (int i = 0; i < screenwidth * screenheight; i++)
        if (actual[i] != expected[i])
            return "pixel (" + std::to_string(i % screenwidth) + ", " +
                   std::to_string(i / screenwidth) + ") is " + std::to_string(actual[i]) +
                   ", expected " + std::to_string(expected[i]);
    return "";
}

#define EXPECT_SCREEN(actual, expected) EXPECT_EQ(firstdifference(actual, expected), "")

// Graphics up before each test, down after.
class GraphicsTest : public ::testing::Test {
  protected:
    void SetUp() override { startgraphics(); }
    void TearDown() override { closegraph(); }
};
