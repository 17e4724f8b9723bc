// The display-loss guard. Its one rule: once Xlib has reported the connection
// broken and the jump back has been taken, nothing touches the display again,
// not even to close it. Any call would only find it broken again, and Xlib
// ends the program when its handler returns. This is the one file that calls
// Xlib.
#include "platform/window_sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cassert>
#include <csetjmp>
#include <cstdio>

namespace {

struct displayguard {
    jmp_buf resume;
    bool armed = false;   // a guarded call is under way: the jump has a place to land
    char lostreason[128]; // empty while the window is there
    Display *display = nullptr;
    Window xwindow = 0; // to know its DestroyNotify
};

displayguard guard;

bool lost() {
    return guard.lostreason[0] != '\0';
}

// Xlib calls this from inside whichever display call found the connection
// broken. Returning would make Xlib end the program, so it jumps back to the
// guarded call that made it.
int connectionbroken(Display *display) {
    char reason[sizeof guard.lostreason];
    std::snprintf(reason, sizeof reason, "connection to %s broken", DisplayString(display));
    losewindow(reason);
    if (guard.armed)
        longjmp(guard.resume, 1);
    return 0; // every display call is guarded, so Xlib never gets here back
}

int requestfailed(Display *, XErrorEvent *) {
    return 0;
}

} // namespace

void ignorefailedrequests() {
    XSetErrorHandler(requestfailed);
}

void watchdisplay(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    guard.display = info.info.x11.display;
    guard.xwindow = info.info.x11.window;
    XSetIOErrorHandler(connectionbroken);
    // SDL has put in its own handler by now, which ends the program.
    XSetErrorHandler(requestfailed);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void nameforoldclients(const char *title) {
    if (!guard.display)
        return;
    XTextProperty name;
    char *list[] = {const_cast<char *>(title)};
    if (Xutf8TextListToTextProperty(guard.display, list, 1, XCompoundTextStyle, &name) < 0)
        return; // out of memory: SDL's WM_NAME stays
    XSetWMName(guard.display, guard.xwindow, &name);
    XFree(name.value);
}

bool destroyedfromoutside(const SDL_SysWMmsg *message) {
    return message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify &&
           message->msg.x11.event.xdestroywindow.window == guard.xwindow;
}

void losewindow(const char *reason) {
    std::snprintf(guard.lostreason, sizeof guard.lostreason, "%s", reason);
}

const char *lostwindowreason() {
    return lost() ? guard.lostreason : nullptr;
}

void forgetlostwindow() {
    guard.lostreason[0] = '\0';
    guard.display = nullptr;
    guard.xwindow = 0;
}

// The jump back lands in this frame, which holds nothing that needs cleaning up.
bool runguarded(void (*call)(void *), void *context) {
    if (lost())
        return false;
    assert(!guard.armed); // one jump buffer: guarded calls do not nest
    if (setjmp(guard.resume) == 0) {
        guard.armed = true;
        call(context);
    }
    guard.armed = false;
    return !lost();
}
