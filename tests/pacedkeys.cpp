// The paced waits: the scripted backend is called only once the next key is
// due, and a wait whose timeout comes first lets its time pass and returns
// none; on a virtual clock that time passes at once.
#include "pacedkeys.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "scripted.h"

// The wrapped symbols, as --wrap names them: waitkey is the scripted backend's.
extern "C" int __real__Z7waitkeyPhii(byte codes[], int max, int timeoutms);
extern "C" int __wrap__Z7waitkeyPhii(byte codes[], int max, int timeoutms);
extern "C" int __real_clock_gettime(clockid_t clock, timespec *now);
extern "C" int __wrap_clock_gettime(clockid_t clock, timespec *now);

namespace {

struct pacing {
    int intervalms = 0;
    bool virtualclock = false;
    int handlingms = 0;
    long long virtualms = 0; // the virtual clock's time
    long long nextkeyat = 0;
    size_t waits = 0;
    std::map<size_t, void (*)()> actions;
} paced;

long long realms() {
    timespec now;
    __real_clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Lets ms pass: for real, or on the virtual clock.
void pass(long long ms) {
    if (ms <= 0)
        return;
    if (paced.virtualclock) {
        paced.virtualms += ms;
        return;
    }
    timespec span = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&span, &span) != 0) {
    }
}

} // namespace

long long monotonicms() {
    return paced.virtualclock ? paced.virtualms : realms();
}

void pacekeys(int intervalms, bool virtualclock, int handlingms) {
    paced.intervalms = intervalms;
    paced.virtualclock = virtualclock;
    paced.handlingms = handlingms;
    paced.virtualms = 1000000; // far from 0, as a real clock is
    paced.nextkeyat = monotonicms() + intervalms;
    paced.waits = 0;
    paced.actions.clear();
}

void atwait(size_t index, void (*action)()) {
    paced.actions[index] = action;
}

int __wrap_clock_gettime(clockid_t clock, timespec *now) {
    if (!paced.virtualclock || clock != CLOCK_MONOTONIC)
        return __real_clock_gettime(clock, now);
    now->tv_sec = time_t(paced.virtualms / 1000);
    now->tv_nsec = long(paced.virtualms % 1000) * 1000000L;
    return 0;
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
        pass(timeoutms);
        return 0;
    }
    pass(paced.nextkeyat - now);
    paced.nextkeyat = std::max(now, paced.nextkeyat) + paced.intervalms;
    int count = __real__Z7waitkeyPhii(codes, max, -1);
    pass(paced.handlingms);
    return count;
}
