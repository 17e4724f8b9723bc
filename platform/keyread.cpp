// The key read: presents what changed, then hands out the codes of one key
// press at a time, one code per call.
#include "platform/keyread.h"

#include <cassert>

#include "platform/platformstate.h"
#include "platform/window.h"

int getch() {
    requiregraphics();
    if (platform.keynext == platform.keycount) {
        // The screen is shown only when the program is about to wait.
        if (platform.dirty.right >= platform.dirty.left)
            presentwindow(platform.dirty);
        platform.dirty = emptyrect;
        platform.keycount = waitkey(platform.keycodes, keyqueuesize);
        platform.keynext = 0;
        // A backend that returned no code would have us hand out a stale one.
        assert(platform.keycount >= 1 && platform.keycount <= keyqueuesize);
    }
    return platform.keycodes[platform.keynext++];
}
