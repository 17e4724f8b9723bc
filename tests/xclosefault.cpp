// Preloaded into the editor by tests/closes.sh: every XCloseDisplay first
// makes a request fail (an event sent to a window just destroyed) and waits
// for the error, so an error arriving during SDL's shutdown, a race on a real
// desktop, happens every time. Whatever error handler is in force then
// decides: Xlib's own ends the program with status 1.
#include <X11/Xlib.h>
#include <dlfcn.h>

extern "C" int XCloseDisplay(Display *display) {
    using closefunction = int (*)(Display *);
    static closefunction realclose =
        reinterpret_cast<closefunction>(dlsym(RTLD_NEXT, "XCloseDisplay"));
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    XSendEvent(display, gone, False, NoEventMask, &event);
    XSync(display, False);
    return realclose(display);
}
