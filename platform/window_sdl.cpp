// The SDL window: shows the framebuffer enlarged to a whole-number scale,
// centred in the window surface, and hands on the codes of its key events.
// Its keys, its guard against a lost X display and its desktop extras are
// files of their own beside it.
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/palette.h"
#include "platform/present.h"
#include "platform/window_sdl_desktop.h"
#include "platform/window_sdl_keys.h"
#include "platform/window_sdl_x11.h"

namespace {

struct windowstate {
    SDL_Window *window = nullptr;
    SDL_Surface *surface = nullptr;
    int scale = 1;
    int offsetx = 0, offsety = 0;
    uint32_t colours[colourcount] = {};
    const byte *framebuffer = nullptr;
    sdlkeyreader keys;
};

windowstate shown;

// The title the program asked for; unlike the window, kept after it closes.
std::string wantedtitle = programname;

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

// The largest whole scale that keeps the window well inside the desktop's
// free area; 1 when SDL cannot tell.
int startingscale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    return openingscale(usable.w, usable.h);
}

SDL_Window *createwindow(int scale) {
    char previous[localenamesize];
    beginutf8(previous);
    SDL_Window *window =
        SDL_CreateWindow(wantedtitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         screenwidth * scale, screenheight * scale, SDL_WINDOW_RESIZABLE);
    endutf8(previous);
    return window;
}

// The title SDL gave the window, for older X clients too.
void nametitle() {
    char previous[localenamesize];
    beginutf8(previous);
    nameforoldclients(wantedtitle.c_str());
    endutf8(previous);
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

// Repaints when the window was uncovered or resized.
void repaintifexposed(const SDL_WindowEvent &event) {
    if (event.event == SDL_WINDOWEVENT_EXPOSED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        repaint();
}

int closerequest(byte codes[], int max) {
    if (max < 1)
        return 0;
    codes[0] = escapecode;
    return 1;
}

int keycodes(const SDL_Event &event, byte codes[], int max) {
    bool fullscreen = false;
    int count = readsdlkey(shown.keys, event, codes, max, fullscreen);
    if (fullscreen)
        togglefullscreen();
    return count;
}

bool openin(const byte *framebuffer, char *why, size_t whysize) {
    ignorefailedrequests();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return failopen(SDL_GetError(), why, whysize);
    if (windowless(SDL_GetCurrentVideoDriver()))
        return failopen("no display", why, whysize);
    shown.window = createwindow(startingscale());
    if (!shown.window)
        return failopen(SDL_GetError(), why, whysize);
    watchdisplay(shown.window);
    nametitle();
    seticon(shown.window);
    SDL_SetWindowMinimumSize(shown.window, screenwidth, screenheight);
    savesonhangup();
    SDL_StartTextInput();
    shown.framebuffer = framebuffer;
    if (!adoptsurface())
        return failopen(SDL_GetError(), why, whysize);
    return true;
}

// The codes an event gives: none for most, escapecode for a close request.
int codesof(const SDL_Event &event, byte codes[], int max) {
    switch (event.type) {
    case SDL_QUIT:
        return closerequest(codes, max);
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            return closerequest(codes, max);
        repaintifexposed(event.window);
        return 0;
    case SDL_SYSWMEVENT:
        if (!destroyedfromoutside(event.syswm.msg))
            return 0;
        losewindow("window destroyed by another program");
        return closerequest(codes, max);
    default:
        return keycodes(event, codes, max);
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
    forgetlostwindow();
    // Keeps the window surface in X11 shared memory instead of a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (nodisplaynamed()) {
        std::snprintf(why, whysize, "no display");
        return false;
    }
    bool opened = false;
    if (guarded([&] { opened = openin(framebuffer, why, whysize); }))
        return opened;
    std::snprintf(why, whysize, "%s", lostwindowreason());
    shown = windowstate{};
    forgetlostwindow(); // there was no window to lose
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
    return lostwindowreason();
}

void titlewindow(const char *title) {
    wantedtitle = title;
    if (!shown.window)
        return; // the window takes it when it opens
    char previous[localenamesize];
    beginutf8(previous);
    guarded([&] {
        SDL_SetWindowTitle(shown.window, title);
        nameforoldclients(title);
    });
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
