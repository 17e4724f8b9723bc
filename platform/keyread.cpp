// The key read: presents what changed, then hands out the codes of one key
// press at a time, one code per call.
#include "platform/keyread.h"

#include <cassert>

#include "platform/platformstate.h"
#include "platform/window.h"

// Refills the empty key queue from the window, waiting at most timeoutms
// (for ever when negative). The screen is shown only when the program is
// about to wait.
static void fillkeyqueue(int timeoutms) {
    if (platform.dirty.right >= platform.dirty.left)
        presentwindow(platform.dirty);
    platform.dirty = emptyrect;
    platform.keycount = waitkey(platform.keycodes, keyqueuesize, timeoutms);
    platform.keynext = 0;
    assert(platform.keycount >= 0 && platform.keycount <= keyqueuesize);
}

int getch() {
    requiregraphics();
    if (platform.keynext == platform.keycount) {
        fillkeyqueue(-1);
        // A backend that returned no code would have us hand out a stale one.
        assert(platform.keycount >= 1);
    }
    return platform.keycodes[platform.keynext++];
}

bool keyready(int timeoutms) {
    requiregraphics();
    if (platform.keynext == platform.keycount)
        fillkeyqueue(timeoutms);
    return platform.keynext < platform.keycount;
}
