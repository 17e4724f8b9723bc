#!/bin/bash
# Closes the editor with Escape many times over, each after a save, in one
# private Xvfb, and counts the runs that did not end with status 0 (an X error
# during SDL's shutdown used to end a few with status 1).
# Usage: closes.sh /path/to/spritedit COUNT [wm]
#   wm: with a window manager (openbox), which answers the window's requests
#   and sends it events of its own. Prints "closes: N runs, M not 0" and
#   fails if M is not 0.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=xharness.sh
. "$(dirname "${BASH_SOURCE[0]}")/xharness.sh" closes

[ $# -ge 2 ] && [ $# -le 3 ] || fail "usage: closes.sh /path/to/spritedit COUNT [wm]"
editor=$(executable "$1")
count=$2
withwm=${3:-}
start_harness

work=$tmp/work
mkdir -p "$work"
start_xvfb 1280x1024
[ "$withwm" = wm ] && start_wm

bad=0
for ((run = 1; run <= count; run++)); do
    case="close $run"
    start_editor "$editor"
    # A change, so that every close saves.
    keys space Escape
    pid=$epid
    epid=
    wait_for "ending" 10 not_running "$pid" || {
        epid=$pid
        fail "editor still running 10 s after Escape"
    }
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        bad=$((bad + 1))
        echo "closes: run $run: status $status: $(tr '\n' ' ' <"$tmp/editor.err")" >&2
    fi
done
echo "closes: $count runs${withwm:+ with a window manager}, $bad not 0"
[ "$bad" -eq 0 ]
