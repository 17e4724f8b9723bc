// Destroys another client's window, as a hostile or buggy program may: for
// the test of an editor whose window is destroyed from outside.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xdestroywindow WINDOW-ID\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xdestroywindow: cannot open the display\n");
        return 1;
    }
    XDestroyWindow(display, Window(std::strtoul(argv[1], nullptr, 0)));
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
