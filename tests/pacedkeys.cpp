// The paced waits: the scripted backend is called only once the next key is
// due, and a wait whose timeout comes first sleeps it out and returns none.
#include "pacedkeys.h"

#include <ctime>
#include <map>
#include <unistd.h>

#include "scripted.h"

// waitkey's own symbol, as --wrap names it: the scripted backend's, and ours.
extern "C" int __real__Z7waitkeyPhii(byte codes[], int max, int timeoutms);
extern "C" int __wrap__Z7waitkeyPhii(byte codes[], int max, int timeoutms);

namespace {

struct pacing {
    int intervalms = 0;
    long long nextkeyat = 0;
    size_t waits = 0;
    std::map<size_t, void (*)()> actions;
} paced;

void sleepms(long long ms) {
    if (ms <= 0)
        return;
    timespec span = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&span, &span) != 0) {
    }
}

} // namespace

long long monotonicms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void pacekeys(int intervalms) {
    paced.intervalms = intervalms;
    paced.nextkeyat = monotonicms() + intervalms;
    paced.waits = 0;
    paced.actions.clear();
}

void atwait(size_t index, void (*action)()) {
    paced.actions[index] = action;
}

int __wrap__Z7waitkeyPhii(byte codes[], int max, int timeoutms) {
    auto action = paced.actions.find(paced.waits++);
    if (action != paced.actions.end()) {
        void (*run)() = action->second;
        paced.actions.erase(action);
        run();
    }
    if (paced.intervalms == 0)
        return __real__Z7waitkeyPhii(codes, max, timeoutms);
    long long now = monotonicms();
    if (timeoutms >= 0 && now + timeoutms < paced.nextkeyat) {
        sleepms(timeoutms);
        return 0;
    }
    sleepms(paced.nextkeyat - now);
    paced.nextkeyat = monotonicms() + paced.intervalms;
    return __real__Z7waitkeyPhii(codes, max, -1);
}
