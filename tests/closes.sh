#!/bin/bash
# Closes the editor with Escape many times over, each after a save, in one
# private Xvfb, and counts the runs that did not end with status 0 (an X error
# during SDL's shutdown used to end a few with status 1).
# Usage: closes.sh /path/to/spritedit COUNT [--wm] [--preload LIBRARY]
#   --wm: with a window manager (openbox), which answers the window's
#   requests and sends it events of its own. --preload: LIBRARY is preloaded
#   into the editor alone (xclosefault, which makes the race happen at every
#   close). Prints "closes: N runs, M not 0" and fails if M is not 0.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=xharness.sh
. "$(dirname "${BASH_SOURCE[0]}")/xharness.sh" closes

[ $# -ge 2 ] || fail "usage: closes.sh /path/to/spritedit COUNT [--wm] [--preload LIBRARY]"
editor=$(executable "$1")
count=$2
shift 2
withwm=
launch=("$editor")
while [ $# -gt 0 ]; do
    case $1 in
    --wm) withwm=" with a window manager" ;;
    --preload)
        [ $# -ge 2 ] && [ -f "$2" ] || fail "--preload needs a library"
        # The sanitizers' runtime wants to come first; here it comes second.
        launch=(env "LD_PRELOAD=$(realpath "$2")" ASAN_OPTIONS=verify_asan_link_order=0 "$editor")
        shift ;;
    *) fail "unknown argument $1" ;;
    esac
    shift
done
start_harness

work=$tmp/work
mkdir -p "$work"
start_xvfb 1280x1024
[ -z "$withwm" ] || start_wm

bad=0
for ((run = 1; run <= count; run++)); do
    case="close $run"
    start_editor "${launch[@]}"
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
echo "closes: $count runs$withwm, $bad not 0"
[ "$bad" -eq 0 ]
