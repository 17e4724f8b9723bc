// The scripted window backend, linked in place of the SDL window.
#include <cstdio>
#include <deque>

#include "platform/palette.h"
#include "platform/present.h"
#include "scripted.h"

constexpr int windowwidth = screenwidth * scriptedscale;
constexpr int windowheight = screenheight * scriptedscale;

static struct {
    const byte *framebuffer;
    std::deque<int> keys;
    void (*atend)();
    std::vector<std::vector<byte>> screens;
    bool keepscreens;
    const char *openfailure;
    int presents;
    screenrect lastpresent;
    uint32_t colours[colourcount];
    uint32_t pixels[windowwidth * windowheight];
} scripted;

void scriptkeys(const std::vector<int> &codes, bool keepscreens) {
    scripted.keys.assign(codes.begin(), codes.end());
    scripted.keepscreens = keepscreens;
    scripted.screens.clear();
}
size_t keysleft() {
    return scripted.keys.size();
}
void scriptatend(void (*action)()) {
    scripted.atend = action;
}
const std::vector<std::vector<byte>> &screensatwait() {
    return scripted.screens;
}
void scriptopenfailure(const char *why) {
    scripted.openfailure = why;
}
int presentcount() {
    return scripted.presents;
}
screenrect lastpresent() {
    return scripted.lastpresent;
}
const uint32_t *windowpixels() {
    return scripted.pixels;
}

bool openwindow(const byte *framebuffer, char *why, size_t whysize) {
    if (scripted.openfailure != nullptr) {
        snprintf(why, whysize, "%s", scripted.openfailure);
        scripted.openfailure = nullptr;
        return false;
    }
    scripted.framebuffer = framebuffer;
    scripted.presents = 0;
    for (int i = 0; i < colourcount; i++)
        scripted.colours[i] = egatorgb(egapalette[i]);
    return true;
}

void presentwindow(screenrect dirty) {
    scalerect(scripted.framebuffer, dirty, scripted.colours, scripted.pixels, windowwidth,
              scriptedscale);
    scripted.presents++;
    scripted.lastpresent = dirty;
}

int waitkey(byte codes[], int max) {
    if (max < 1)
        return 0;
    if (scripted.keys.empty() && scripted.atend != nullptr) {
        void (*action)() = scripted.atend;
        scripted.atend = nullptr;
        action();
    }
    if (scripted.keepscreens)
        scripted.screens.emplace_back(scripted.framebuffer,
                                      scripted.framebuffer + screenwidth * screenheight);
    codes[0] = 27;
    if (!scripted.keys.empty()) {
        codes[0] = byte(scripted.keys.front());
        scripted.keys.pop_front();
    }
    return 1;
}

void closewindow() {
    scripted.framebuffer = nullptr;
}
