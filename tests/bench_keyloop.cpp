// The cost of one key-loop iteration against the real framebuffer, including
// presenting the changed area as 32-bit pixels at 2x (the scripted backend
// converts exactly as the window does).
#include <benchmark/benchmark.h>

#include "editor/editor.h"
#include "screen/screen.h"
#include "scripted.h"

static void startscreen() {
    registerbgidriver(EGAVGA_driver);
    int driver = EGA, mode = EGAHI;
    initgraph(&driver, &mode, "");
    setupscreen();
    setupobj(0);
}

// Runs iterations that cycle through keys, each given as its codes.
static void runkeys(benchmark::State &state, const std::vector<std::vector<int>> &keys) {
    startscreen();
    std::vector<int> script;
    for (size_t i = 0; script.size() < 4 * 1000 * 1000; i++)
        script.insert(script.end(), keys[i % keys.size()].begin(), keys[i % keys.size()].end());
    scriptkeys(script, false);
    byte objnum = 0, x = 0, y = 0;
    unsigned colour = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(edititeration(objnum, x, y, colour));
    if (keysleft() == 0)
        state.SkipWithError("the script ran out of keys; the last iterations were Escape");
    closegraph();
}

static void BM_ArrowKey(benchmark::State &state) {
    runkeys(state, {{0, 0x4D}, {0, 0x4B}});
}
static void BM_DeleteFill(benchmark::State &state) {
    runkeys(state, {{0, 0x53}});
}
static void BM_PageDown(benchmark::State &state) {
    runkeys(state, {{0, 0x51}, {0, 0x49}});
}

BENCHMARK(BM_ArrowKey);
BENCHMARK(BM_DeleteFill);
BENCHMARK(BM_PageDown);
BENCHMARK_MAIN();
