#!/bin/bash
# Measures, not a test: the resident memory of an idle editor and of a bare
# SDL window of the same size on the same path, each alone in a 1920x1080
# Xvfb, a few times over. Prints the figures and their difference.
# Usage: memory.sh /path/to/spritedit /path/to/barewindow [RUNS]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=xharness.sh
. "$(dirname "${BASH_SOURCE[0]}")/xharness.sh" memory

[ $# -ge 2 ] || fail "usage: memory.sh /path/to/spritedit /path/to/barewindow [RUNS]"
editor=$(executable "$1")
bare=$(executable "$2")
runs=${3:-5}
start_harness
work=$tmp/work
mkdir -p "$work"
start_xvfb 1920x1080

# VmRSS in kB of the program given, once its window is up and it waits.
idle_rss() {
    rm -f "$work/OBJECTS.DAT"
    start_editor "$@"
    sleep 1 # let it settle into its wait
    sed -n "s/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$epid/status"
    stop_process epid KILL
}

total_editor=0
total_bare=0
for ((run = 1; run <= runs; run++)); do
    e=$(idle_rss "$editor")
    b=$(idle_rss "$bare")
    echo "run $run: editor $e kB, bare window $b kB"
    total_editor=$((total_editor + e))
    total_bare=$((total_bare + b))
done
echo "mean: editor $((total_editor / runs)) kB, bare window $((total_bare / runs)) kB," \
    "difference $(((total_editor - total_bare) / runs)) kB"
