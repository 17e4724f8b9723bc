// The scripted window backend, linked in place of the SDL window.
#include <cstdio>
#include <deque>
#include <string>

#include "platform/palette.h"
#include "platform/present.h"
#include "scripted.h"

// Keeps the whole scripted window in one static record. The setters fill it, openwindow binds it
// to the editor's framebuffer and builds the colour table, presentwindow scales dirty rectangles
// into the window's pixels, and waitkey hands out script codes one per call. Before taking a code,
// waitkey records the timeout and, when asked, a copy of the screen. A scriptedlost code sticks:
// from then on every wait gives escapecode and windowlost reports the reason, until the next
// openwindow.
constexpr int windowwidth = screenwidth * scriptedscale;
constexpr int windowheight = screenheight * scriptedscale;

// Static, so zeroed at start: no end action, no open failure, and keepscreens false until the
// first scriptkeys.
static struct {
    const byte *framebuffer;
    std::deque<int> keys;
    void (*atend)();
    std::vector<std::vector<byte>> screens;
    std::vector<int> timeouts;
    bool keepscreens;
    bool lost;
    const char *openfailure;
    int presents;
    screenrect lastpresent;
    uint32_t colours[colourcount];
    uint32_t pixels[windowwidth * windowheight];
    std::string title;
    bool dialogs;
    std::vector<std::string> messages;
} scripted;

void scriptkeys(const std::vector<int> &codes, bool keepscreens) {
    // The end action and the lost state are left as they are; only the script and its records are
    // reset.
    scripted.keys.assign(codes.begin(), codes.end());
    scripted.keepscreens = keepscreens;
    scripted.screens.clear();
    scripted.timeouts.clear();
    scripted.messages.clear();
}
const std::vector<int> &waittimeouts() {
    return scripted.timeouts;
}
const std::string &lasttitle() {
    return scripted.title;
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
bool dialogsallowed() {
    return scripted.dialogs;
}
const std::vector<std::string> &messagesshown() {
    return scripted.messages;
}

bool openwindow(const byte *framebuffer, char *why, size_t whysize) {
    if (scripted.openfailure != nullptr) {
        snprintf(why, whysize, "%s", scripted.openfailure);
        // Cleared so that only the next open fails.
        scripted.openfailure = nullptr;
        return false;
    }
    scripted.framebuffer = framebuffer;
    scripted.presents = 0;
    scripted.lost = false;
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

// The next key of the script, escapecode when it has run out, or scriptedidle when a
// timed wait runs out first.
static int nextscripted(int timeoutms) {
    // Idle marks end only timed waits; a wait without a timeout drops them. With the script
    // {scriptedidle, 'a'}, a 100 ms wait returns 0, while a wait with -1 skips the mark and
    // returns 'a'.
    while (!scripted.keys.empty() && scripted.keys.front() == scriptedidle && timeoutms < 0)
        scripted.keys.pop_front();
    if (scripted.keys.empty() && scripted.atend != nullptr) {
        void (*action)() = scripted.atend;
        // Cleared before the call, so the action runs once even if it calls scriptkeys; the queue
        // is checked again afterwards, so codes it adds are read.
        scripted.atend = nullptr;
        action();
    }
    if (scripted.keys.empty())
        return escapecode;
    int code = scripted.keys.front();
    scripted.keys.pop_front();
    return code;
}

int waitkey(byte codes[], int max, int timeoutms) {
    // Returns before anything is recorded or taken from the script.
    if (max < 1)
        return 0;
    scripted.timeouts.push_back(timeoutms);
    // The copy is taken before the code is read, so it shows the screen the editor was waiting on.
    if (scripted.keepscreens)
        scripted.screens.emplace_back(scripted.framebuffer,
                                      scripted.framebuffer + screenwidth * screenheight);
    // Once lost, no script code is taken.
    int code = scripted.lost ? scriptedlost : nextscripted(timeoutms);
    if (code == scriptedidle)
        return 0;
    scripted.lost = code == scriptedlost;
    // A code outside 0 to 255 is cut to its low byte by the cast.
    codes[0] = scripted.lost ? escapecode : byte(code);
    return 1;
}

const char *windowlost() {
    return scripted.lost ? scriptedlostreason : nullptr;
}

void titlewindow(const char *title) {
    scripted.title = title;
}

void closewindow() {
    scripted.framebuffer = nullptr;
}

void allowdialogs(bool allowed) {
    scripted.dialogs = allowed;
}

void showmessage(const char *message) {
    scripted.messages.emplace_back(message);
}
