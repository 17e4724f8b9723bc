// What the SDL window does with Xlib itself: mainly the guard against losing
// its X display (a broken connection, a failed request or the window
// destroyed by another program becomes a lost window the editor can save
// after, instead of the end Xlib or SDL would make), and a title older X
// clients can read. Part of the SDL window backend; nothing else includes it.
#pragma once

#include <SDL.h>

// Makes requests that fail (on a window another program destroyed, say) no
// reason to end. Called before SDL starts on X11, so that SDL, which puts
// back at its shutdown the handler it found, puts back this one and not
// Xlib's, which would end the program on an error still queued then.
void ignorefailedrequests();

// On X11, watches the window for a broken connection and for its destruction
// from outside. Does nothing on other video drivers.
void watchdisplay(SDL_Window *window);

// Stores the title (UTF-8) in the watched window's WM_NAME as COMPOUND_TEXT,
// which older X clients read (xdotool 2016 finds nothing in SDL's UTF8_STRING
// once the title leaves ASCII); SDL's _NET_WM_NAME stays for the others. Call
// with the C library in a UTF-8 locale, or the characters beyond ASCII drop.
void nameforoldclients(const char *title);

// Whether an SDL_SYSWMEVENT says another program destroyed the watched window.
bool destroyedfromoutside(const SDL_SysWMmsg *message);

// Marks the window lost, for the reason given.
void losewindow(const char *reason);

// Why the window was lost, or nullptr while it is not.
const char *lostwindowreason();

// Forgets a loss: a new window, or none to lose.
void forgetlostwindow();

// Runs call(context) unless the window is lost, and returns whether the
// window is still there afterwards. A display call inside that finds the
// connection broken ends the call there and then.
bool runguarded(void (*call)(void *), void *context);

template <typename Call> bool guarded(Call call) {
    return runguarded([](void *context) { (*static_cast<Call *>(context))(); }, &call);
}
