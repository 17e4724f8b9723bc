// The SDL window's desktop extras: the icon, the UTF-8 switch for text SDL
// hands to X, SIGHUP, and the message box.
#include "platform/window_sdl_desktop.h"

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

#include "platform/icon.h"
#include "platform/palette.h"
#include "platform/window.h"

namespace {

// The window icon's size: the art at a whole scale, for WMs to shrink.
constexpr int iconsize = iconart * 4;

// SDL turns SIGTERM into a close request.
void hangup(int) {
    raise(SIGTERM);
}

struct desktopwishes {
    bool dialogs = false;
};

desktopwishes wishes;

bool unset(const char *name) {
    const char *value = std::getenv(name);
    return !value || value[0] == '\0';
}

} // namespace

bool nodisplaynamed() {
    return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER");
}

// The icon in the 32-bit form SDL hands on to the window manager.
void seticon(SDL_Window *window) {
    static byte indices[iconsize * iconsize];
    iconimage(iconsize, indices);
    SDL_Surface *icon =
        SDL_CreateRGBSurfaceWithFormat(0, iconsize, iconsize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return;
    for (int y = 0; y < iconsize; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<byte *>(icon->pixels) +
                                                     static_cast<ptrdiff_t>(y) * icon->pitch);
        for (int x = 0; x < iconsize; x++) {
            byte index = indices[y * iconsize + x];
            row[x] = index == icontransparent ? 0 : 0xFF000000 | egatorgb(egapalette[index]);
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// Only around those calls: with UTF-8 in force, SDL 2.26 read past a buffer
// while handling keys (AddressSanitizer caught it). Plain buffers rather than
// a destructor, as a lost display jumps out of the call in between.
void beginutf8(char previous[localenamesize]) {
    std::snprintf(previous, localenamesize, "%s", setlocale(LC_CTYPE, nullptr));
    if (!setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");
}

void endutf8(const char previous[localenamesize]) {
    setlocale(LC_CTYPE, previous);
}

void savesonhangup() {
    struct sigaction current;
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    action.sa_handler = hangup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

void allowdialogs(bool allowed) {
    wishes.dialogs = allowed;
}

// SDL's box needs no initialised video: it opens its own connection.
void showmessage(const char *message) {
    if (!wishes.dialogs || isatty(STDERR_FILENO) || nodisplaynamed())
        return;
    char previous[localenamesize];
    beginutf8(previous);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, programname, message, nullptr);
    endutf8(previous);
}
