// The timed wait for a key: the codes it brings are queued for getch.
#include "platform/keywait.h"

#include "platform/platformstate.h"
#include "platform/window.h"

bool keyready(int timeoutms) {
    requiregraphics();
    if (platform.keynext < platform.keycount)
        return true;
    // As getch does: the screen is shown only when the program is about to wait.
    if (platform.dirty.right >= platform.dirty.left)
        presentwindow(platform.dirty);
    platform.dirty = emptyrect;
    platform.keycount = waitkeyfor(platform.keycodes, keyqueuesize, timeoutms);
    platform.keynext = 0;
    return platform.keycount > 0;
}
