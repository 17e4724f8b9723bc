// The SDL window: shows the framebuffer enlarged to a whole-number scale,
// centred in the window surface, and turns SDL key events into console codes.
//
// On X11 it also notices when the window goes away by itself. Xlib ends the
// program when the display's connection breaks, and SDL does when any X
// request fails; the handlers here turn both into a lost window instead, so
// that the editor can save. This is the one file that knows Xlib.
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cassert>
#include <clocale>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <unistd.h>

#include "platform/icon.h"
#include "platform/keytranslation.h"
#include "platform/palette.h"
#include "platform/present.h"
#include "platform/window_sdl_keys.h"

namespace {

constexpr const char *programname = "spritedit";
constexpr byte closecode = 27;
// The window icon's size: the art at a whole scale, for WMs to shrink.
constexpr int iconsize = iconart * 4;

struct windowstate {
    SDL_Window *window = nullptr;
    SDL_Surface *surface = nullptr;
    int scale = 1;
    int offsetx = 0, offsety = 0;
    uint32_t colours[colourcount] = {};
    const byte *framebuffer = nullptr;
    // A key press that already gave its codes (or none at all) must not give
    // more from the text event SDL may send after it.
    bool droptext = false;
    Window xwindow = 0; // on X11, to know its DestroyNotify
};

windowstate shown;

// What the program asked of the desktop; unlike the window, kept after it closes.
struct desktopwishes {
    std::string title = programname;
    bool dialogs = false;
};

desktopwishes wishes;

// Why the window was lost; empty while it is there. Kept after closewindow,
// so that the program can still tell.
char lostreason[128];

// Where a display call that finds the connection broken comes back to.
struct displayguard {
    jmp_buf resume;
    bool armed = false;
};

displayguard guard;

void losewindow(const char *reason) {
    std::snprintf(lostreason, sizeof lostreason, "%s", reason);
}

// Xlib calls this from inside whichever display call found the connection
// broken. Returning would make Xlib end the program, so it jumps back to the
// guarded call that made it; after that nothing touches the display again.
int connectionbroken(Display *display) {
    char reason[sizeof lostreason];
    std::snprintf(reason, sizeof reason, "connection to %s broken", DisplayString(display));
    losewindow(reason);
    if (guard.armed)
        longjmp(guard.resume, 1);
    return 0; // every display call is guarded, so Xlib never gets here back
}

// A failed request (one on a window another program destroyed, say) is not
// a reason to end, which is what the default handler, and SDL's, would do.
int requestfailed(Display *, XErrorEvent *) {
    return 0;
}

// Runs call, which makes display calls, unless the window is lost; returns
// whether the window is still there afterwards. The jump back lands in this
// frame, which holds nothing that needs cleaning up.
template <typename Call> bool guarded(Call call) {
    if (lostreason[0] != '\0')
        return false;
    assert(!guard.armed); // one jump buffer: guarded calls do not nest
    if (setjmp(guard.resume) == 0) {
        guard.armed = true;
        call();
    }
    guard.armed = false;
    return lostreason[0] == '\0';
}

bool failopen(const char *reason, char *why, size_t whysize) {
    std::snprintf(why, whysize, "%s", reason);
    if (shown.window)
        SDL_DestroyWindow(shown.window);
    shown = windowstate{};
    SDL_Quit();
    return false;
}

// Without a display SDL falls back to these drivers instead of failing.
bool windowless(const char *driver) {
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool unset(const char *name) {
    const char *value = std::getenv(name);
    return !value || value[0] == '\0';
}

// With no display named there is nothing to open, and asking SDL anyway only
// brings stray messages from the drivers it tries on the way.
bool nodisplaynamed() {
    return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER");
}

// The largest whole scale that keeps the window well inside the desktop's
// free area; 1 when SDL cannot tell.
int startingscale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    return openingscale(usable.w, usable.h);
}

// The icon in the 32-bit form SDL hands on to the window manager.
void seticon() {
    static byte indices[iconsize * iconsize];
    iconimage(iconsize, indices);
    SDL_Surface *icon =
        SDL_CreateRGBSurfaceWithFormat(0, iconsize, iconsize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return; // the window works without one
    for (int y = 0; y < iconsize; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<byte *>(icon->pixels) +
                                                     static_cast<ptrdiff_t>(y) * icon->pitch);
        for (int x = 0; x < iconsize; x++) {
            byte index = indices[y * iconsize + x];
            row[x] = index == icontransparent ? 0 : 0xFF000000 | egatorgb(egapalette[index]);
        }
    }
    SDL_SetWindowIcon(shown.window, icon);
    SDL_FreeSurface(icon);
}

// SDL hands X a title (as _NET_WM_NAME) or a message box's text in UTF-8 only
// while the C library's character type is UTF-8: the user's, else C.UTF-8.
// Only for those calls: with it in force, SDL 2.26 read past a buffer while
// handling keys (AddressSanitizer caught it). Plain buffers rather than a
// destructor, as a lost display jumps out of the call in between.
constexpr size_t localenamesize = 256;

void beginutf8(char previous[localenamesize]) {
    std::snprintf(previous, localenamesize, "%s", setlocale(LC_CTYPE, nullptr));
    if (!setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");
}

void endutf8(const char previous[localenamesize]) {
    setlocale(LC_CTYPE, previous);
}

SDL_Window *createwindow(int scale) {
    char previous[localenamesize];
    beginutf8(previous);
    SDL_Window *window =
        SDL_CreateWindow(wishes.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         screenwidth * scale, screenheight * scale, SDL_WINDOW_RESIZABLE);
    endutf8(previous);
    return window;
}

bool screenfits() {
    return shown.surface && shown.surface->w >= screenwidth * shown.scale &&
           shown.surface->h >= screenheight * shown.scale;
}

// Takes the window's current surface; SDL replaces it whenever the size changes.
bool adoptsurface() {
    shown.surface = SDL_GetWindowSurface(shown.window);
    if (!shown.surface)
        return false;
    shown.scale = fitscale(shown.surface->w, shown.surface->h);
    shown.offsetx = std::max(0, (shown.surface->w - screenwidth * shown.scale) / 2);
    shown.offsety = std::max(0, (shown.surface->h - screenheight * shown.scale) / 2);
    for (int i = 0; i < colourcount; i++) {
        uint32_t rgb = egatorgb(egapalette[i]);
        shown.colours[i] =
            SDL_MapRGB(shown.surface->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    return true;
}

SDL_Rect scaledarea(screenrect rect) {
    int scale = shown.scale;
    return {shown.offsetx + rect.left * scale, shown.offsety + rect.top * scale,
            (rect.right - rect.left + 1) * scale, (rect.bottom - rect.top + 1) * scale};
}

// For 16-bit displays; slow, but 24-bit ones give 32-bit surfaces.
void fillsquares(screenrect rect) {
    for (int y = rect.top; y <= rect.bottom; y++)
        for (int x = rect.left; x <= rect.right; x++) {
            SDL_Rect square = scaledarea({x, y, x, y});
            byte index = shown.framebuffer[y * screenwidth + x];
            SDL_FillRect(shown.surface, &square, shown.colours[index]);
        }
}

void drawrect(screenrect rect) {
    SDL_Surface *surface = shown.surface;
    if (surface->format->BytesPerPixel != 4) {
        fillsquares(rect);
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    int pitch = surface->pitch / 4;
    uint32_t *origin =
        static_cast<uint32_t *>(surface->pixels) + shown.offsety * pitch + shown.offsetx;
    scalerect(shown.framebuffer, rect, shown.colours, origin, pitch, shown.scale);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

void repaint() {
    if (!adoptsurface())
        return;
    SDL_FillRect(shown.surface, nullptr, SDL_MapRGB(shown.surface->format, 0, 0, 0));
    if (screenfits())
        drawrect({0, 0, screenwidth - 1, screenheight - 1});
    SDL_UpdateWindowSurface(shown.window);
}

void togglefullscreen() {
    bool full = SDL_GetWindowFlags(shown.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(shown.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

int copycodes(const keytranslation &press, byte codes[], int max) {
    int count = std::min(press.count, max);
    std::copy(press.code, press.code + count, codes);
    return count;
}

// The codes of a key press, or 0 when they come later (or never).
int keydown(const SDL_Keysym &keysym, byte codes[], int max) {
    keytranslation press = translatesdlkey(keysym);
    shown.droptext = !press.fromtext;
    if (press.fullscreen) {
        togglefullscreen();
        return 0;
    }
    if (press.count > 0)
        return copycodes(press, codes, max);
    return 0;
}

int textinput(const char *text, byte codes[], int max) {
    if (shown.droptext) {
        shown.droptext = false;
        return 0;
    }
    return translatetext(text, codes, max);
}

// On X11: whether another program destroyed the window, which SDL does not report.
bool destroyed(const SDL_SysWMmsg *message) {
    return message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify &&
           message->msg.x11.event.xdestroywindow.window == shown.xwindow;
}

// Returns true when the window asks to close.
bool windowevent(const SDL_WindowEvent &event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        return true;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        repaint();
        return false;
    default:
        return false;
    }
}

int closerequest(byte codes[], int max) {
    if (max < 1)
        return 0;
    codes[0] = closecode;
    return 1;
}

// SDL turns SIGTERM into a close request; a hangup (the terminal that
// started the editor closing) should end it the same way, with a save.
void hangup(int) {
    raise(SIGTERM);
}

// On X11, turns a broken connection, a failed request and a window destroyed
// from outside into a lost window; SDL has installed its own handler by now.
void watchdisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(shown.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    shown.xwindow = info.info.x11.window;
    XSetIOErrorHandler(connectionbroken);
    XSetErrorHandler(requestfailed);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void savesonhangup() {
    struct sigaction current;
    if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return; // ignored on purpose, as under nohup
    struct sigaction action = {};
    action.sa_handler = hangup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

bool openin(const byte *framebuffer, char *why, size_t whysize) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return failopen(SDL_GetError(), why, whysize);
    if (windowless(SDL_GetCurrentVideoDriver()))
        return failopen("no display", why, whysize);
    shown.window = createwindow(startingscale());
    if (!shown.window)
        return failopen(SDL_GetError(), why, whysize);
    watchdisplay();
    seticon();
    SDL_SetWindowMinimumSize(shown.window, screenwidth, screenheight);
    savesonhangup();
    SDL_StartTextInput();
    shown.framebuffer = framebuffer;
    if (!adoptsurface())
        return failopen(SDL_GetError(), why, whysize);
    return true;
}

// The codes an event gives: none for most, 27 for a close request.
int codesof(const SDL_Event &event, byte codes[], int max) {
    switch (event.type) {
    case SDL_QUIT:
        return closerequest(codes, max);
    case SDL_WINDOWEVENT:
        return windowevent(event.window) ? closerequest(codes, max) : 0;
    case SDL_SYSWMEVENT:
        if (!destroyed(event.syswm.msg))
            return 0;
        losewindow("window destroyed by another program");
        return closerequest(codes, max);
    case SDL_KEYDOWN:
        return keydown(event.key.keysym, codes, max);
    case SDL_TEXTINPUT:
        return textinput(event.text.text, codes, max);
    default:
        return 0;
    }
}

int waitevents(byte codes[], int max, int timeoutms) {
    Uint64 deadline = SDL_GetTicks64() + Uint64(std::max(timeoutms, 0));
    SDL_Event event;
    for (;;) {
        int remaining = -1;
        if (timeoutms >= 0)
            remaining = int(deadline - std::min(deadline, SDL_GetTicks64()));
        if (!SDL_WaitEventTimeout(&event, remaining)) {
            // A failed wait would fail again at once; ending like a close beats spinning.
            return timeoutms >= 0 ? 0 : closerequest(codes, max);
        }
        int count = codesof(event, codes, max);
        if (count > 0)
            return count;
    }
}

} // namespace

bool openwindow(const byte *framebuffer, char *why, size_t whysize) {
    lostreason[0] = '\0';
    // Keeps the window surface in X11 shared memory instead of a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (nodisplaynamed()) {
        std::snprintf(why, whysize, "no display");
        return false;
    }
    bool opened = false;
    if (guarded([&] { opened = openin(framebuffer, why, whysize); }))
        return opened;
    std::snprintf(why, whysize, "%s", lostreason);
    shown = windowstate{};
    lostreason[0] = '\0'; // there was no window to lose
    return false;
}

void presentwindow(screenrect dirty) {
    if (dirty.right < dirty.left || dirty.bottom < dirty.top || !screenfits())
        return;
    guarded([&] {
        drawrect(dirty);
        SDL_Rect area = scaledarea(dirty);
        SDL_UpdateWindowSurfaceRects(shown.window, &area, 1);
    });
}

int waitkey(byte codes[], int max, int timeoutms) {
    int count = 0;
    if (!guarded([&] { count = waitevents(codes, max, timeoutms); }))
        return closerequest(codes, max);
    return count;
}

const char *windowlost() {
    return lostreason[0] != '\0' ? lostreason : nullptr;
}

void titlewindow(const char *title) {
    wishes.title = title;
    if (!shown.window)
        return; // the window takes it when it opens
    char previous[localenamesize];
    beginutf8(previous);
    guarded([&] { SDL_SetWindowTitle(shown.window, title); });
    endutf8(previous);
}

void closewindow() {
    // A lost display is not touched again: a broken connection would only
    // break again, inside SDL's own clean-up.
    guarded([] {
        if (shown.window)
            SDL_DestroyWindow(shown.window);
        SDL_Quit();
    });
    shown = windowstate{};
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
