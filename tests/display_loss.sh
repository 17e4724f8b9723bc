#!/bin/bash
# The real editor in a private Xvfb, losing what it runs on: the X server
# killed, its connection killed with xkill and with xdotool, its window
# destroyed by another client; and what needs real processes and a real
# window: two editors in one directory, an editor killed with SIGKILL and
# started again. Each case checks the exit status, the line on standard
# error, and the bytes of OBJECTS.DAT, of the rescue file and of the recovery
# copy. With --measure-idle it also reports the CPU ticks the editor uses
# while idle, with no edits and after one.
# Usage: display_loss.sh /path/to/spritedit /path/to/xdestroywindow [--measure-idle]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=xharness.sh
. "$(dirname "${BASH_SOURCE[0]}")/xharness.sh" display_loss

case="arguments"
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    fail "usage: display_loss.sh SPRITEDIT XDESTROYWINDOW [--measure-idle]"
fi
measure=no
[ "${3:-}" = --measure-idle ] && measure=yes
editor=$(executable "$1")
destroyer=$(executable "$2")
start_harness xprop import convert cmp od
chmod 755 "$tmp"
export TMPDIR=$tmp/rescue
mkdir "$TMPDIR"

# Paints pixel (1,0) of object 0 in colour 1, and waits until the editor has
# handled it: after a second without keys it keeps a recovery copy.
paint_and_wait() {
    keys Right space
    wait_for "waiting for the recovery copy" 10 test -e "$work/.OBJECTS.DAT.recovery" ||
        fail "$work/.OBJECTS.DAT.recovery did not appear within 10 s"
}

# --- files ----------------------------------------------------------------------

# Sixteen blank objects with pixel (1,0) of object 0 in colour 1: plane 0 of
# row 0 is byte 10, and pixel 1 is its bit 6.
edited=$tmp/edited.dat
expected_file "$edited" "10=40"

# The same with pixel (2,0) in colour 1 too: bit 5 of byte 10.
edited2=$tmp/edited2.dat
expected_file "$edited2" "10=60"

expect_entries() {
    local got
    # The names here are all plain.
    # shellcheck disable=SC2012
    got=$(cd "$1" && ls -A | tr '\n' ' ')
    [ "$got" = "$2" ] || fail "$1 holds \"$got\", want \"$2\""
}

# A fresh working directory for the next case.
fresh() {
    case=$1
    work=$tmp/$(echo "$1" | tr -c 'a-z0-9\n' '_')
    mkdir "$work"
}

# --- the display goes away --------------------------------------------------------

# Usage: lost_and_saved REASON [EXPECTED-FILE]
lost_and_saved() {
    expect_exit "after the display was lost" 0
    expect_stderr "spritedit: display lost ($1); objects saved in OBJECTS.DAT"
    expect_file "the save" "$work/OBJECTS.DAT" "${2:-$edited}"
    expect_entries "$work" ".OBJECTS.DAT.history OBJECTS.DAT "
    expect_entries "$TMPDIR" ""
}

start_xvfb 1600x1000
fresh "the X server is killed"
start_editor "$editor"
paint_and_wait
lost=$DISPLAY
# As a crash would. A server started with -displayfd keeps no lock file, and
# the socket it leaves is taken over by the next server given its number.
stop_process xpid KILL
lost_and_saved "connection to $lost broken"
say "ok: $case"

start_xvfb 1600x1000
# xkill comes with x11-utils; xdotool windowkill below does the same.
if command -v xkill >/dev/null; then
    fresh "xkill -id kills the window's connection"
    start_editor "$editor"
    paint_and_wait
    bounded xkill -id "$win" >/dev/null
    lost_and_saved "connection to $DISPLAY broken"
    say "ok: $case"
else
    say "skipped: xkill -id (x11-utils is not installed)"
fi

fresh "xdotool windowkill kills the window's connection"
start_editor "$editor"
paint_and_wait
bounded xdotool windowkill "$win"
lost_and_saved "connection to $DISPLAY broken"
say "ok: $case"

# Keys typed before the window is destroyed still count. The editor, stopped
# meanwhile, draws them on a window that is gone: those requests fail, and
# the errors must not end it.
fresh "another client destroys the window"
start_editor "$editor"
paint_and_wait
kill -STOP "$epid"
keys Right space
bounded "$destroyer" "$win"
kill -CONT "$epid"
lost_and_saved "window destroyed by another program" "$edited2"
say "ok: $case"

fresh "the display is lost and the save fails"
start_editor "$editor"
paint_and_wait
mkdir "$work/OBJECTS.DAT"
bounded xdotool windowkill "$win"
expect_exit "after the display was lost" 1
rescue=$(ls "$TMPDIR")
[ "$(echo "$rescue" | wc -w)" -eq 1 ] || fail "rescue files: \"$rescue\""
expect_stderr "spritedit: display lost (connection to $DISPLAY broken); cannot save OBJECTS.DAT: Is a directory; your objects are in $TMPDIR/$rescue"
expect_file "the rescue file" "$TMPDIR/$rescue" "$edited"
expect_bytes "the recovery copy" "$work/.OBJECTS.DAT.recovery" "$edited"
expect_entries "$work" ".OBJECTS.DAT.history .OBJECTS.DAT.recovery OBJECTS.DAT "
rm "$TMPDIR/$rescue"
say "ok: $case"

# --- two editors, and one killed ---------------------------------------------------

fresh "a second editor in the same directory is refused"
start_editor "$editor"
first=$epid
paint_and_wait
status=0
(cd "$work" && bounded "$editor") 2>"$tmp/second.err" || status=$?
[ "$status" -eq 1 ] || fail "the second editor ended with status $status"
[ "$(cat "$tmp/second.err")" = "spritedit: OBJECTS.DAT: in use by spritedit (process $first)" ] ||
    fail "the second editor said \"$(cat "$tmp/second.err")\""
[ ! -e "$work/OBJECTS.DAT" ] || fail "the second editor wrote OBJECTS.DAT"
kill -TERM "$first"
expect_exit "after SIGTERM" 0
expect_stderr ""
expect_file "the save" "$work/OBJECTS.DAT" "$edited"
expect_entries "$work" ".OBJECTS.DAT.history OBJECTS.DAT "
say "ok: $case"

fresh "an editor killed with SIGKILL leaves its edits for the next start"
start_editor "$editor"
paint_and_wait
{
    kill -KILL "$epid"
    wait "$epid" || true
} 2>/dev/null
epid=
[ ! -e "$work/OBJECTS.DAT" ] || fail "OBJECTS.DAT was written by a killed editor"
start_editor "$editor"
title=$(property "$win" _NET_WM_NAME)
[ "$title" = "\"spritedit — $work/OBJECTS.DAT (recovered) — object 0, colour 1 (blue)\"" ] ||
    fail "window title $title"
expect_stderr "spritedit: recovered unsaved edits from .OBJECTS.DAT.recovery; Escape saves them to OBJECTS.DAT"
# Pixel (1,0) of object 0 is window pixel (302, 2) at the 2x scale: colour 1.
bounded import -window "$win" "$tmp/shot.png"
pixel=$(bounded convert "$tmp/shot.png" -crop 1x1+302+2 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
[ "$pixel" = "#0000AA" ] || fail "pixel (1,0) of object 0 shows $pixel, want #0000AA"
[ ! -e "$work/OBJECTS.DAT" ] || fail "the restart wrote OBJECTS.DAT before a save"
kill -TERM "$epid"
expect_exit "after SIGTERM" 0
expect_file "the save" "$work/OBJECTS.DAT" "$edited"
expect_entries "$work" ".OBJECTS.DAT.history OBJECTS.DAT "
say "ok: $case"

# --- idle CPU ---------------------------------------------------------------------

# utime + stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

if [ "$measure" = yes ]; then
    fresh "idle CPU"
    start_editor "$editor"
    sleep 1
    t0=$(ticks "$epid")
    sleep 10
    t1=$(ticks "$epid")
    keys space
    sleep 2
    t2=$(ticks "$epid")
    [ -e "$work/.OBJECTS.DAT.recovery" ] || fail "no recovery copy 2 s after an edit"
    sleep 10
    t3=$(ticks "$epid")
    say "idle CPU ticks ($(getconf CLK_TCK)/s): $((t1 - t0)) over 10 s without edits;" \
        "$((t2 - t1)) over the 2 s after an edit (the recovery copy written);" \
        "$((t3 - t2)) over the 10 s after that"
    kill -TERM "$epid"
    expect_exit "after SIGTERM" 0
fi

say ok
