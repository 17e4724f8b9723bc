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

say() { echo "display_loss: $*"; }
fail() {
    echo "display_loss: FAIL: $case: $*" >&2
    exit 1
}

case="arguments"
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    fail "usage: display_loss.sh SPRITEDIT XDESTROYWINDOW [--measure-idle]"
fi
measure=no
[ "${3:-}" = --measure-idle ] && measure=yes
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
editor=$(absolute "$1")
destroyer=$(absolute "$2")
for tool in Xvfb xdotool xprop import convert cmp od; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

tmp=$(mktemp -d /tmp/spritedit_display_loss.XXXXXX)
chmod 755 "$tmp"
export TMPDIR=$tmp/rescue
mkdir "$TMPDIR"
xpid=
xdisplay=
epid=

cleanup() {
    local status=$?
    set +e
    # KILL, not TERM: a TERM would make a leftover editor save.
    [ -n "$epid" ] && kill -KILL "$epid" 2>/dev/null && wait "$epid" 2>/dev/null
    stop_xvfb
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

now() { date +%s.%N; }
before() { awk -v a="$(now)" -v b="$1" 'BEGIN { exit !(a < b) }'; }
deadline() { awk -v a="$(now)" -v d="$1" 'BEGIN { printf "%.3f", a + d }'; }

# --- X server -------------------------------------------------------------------

start_xvfb() {
    local n until
    for n in 80 81 82 83 84 85 86 87 88 89; do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
        xpid=$!
        until=$(deadline 10)
        while kill -0 "$xpid" 2>/dev/null && before "$until"; do
            # The lock holds the owner's pid: a server that won a race for
            # this number would answer too, and is not ours to use.
            if [ -S "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xpid" ] &&
                DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; then
                export DISPLAY=":$n"
                xdisplay=$n
                return 0
            fi
            sleep 0.05
        done
        kill -TERM "$xpid" 2>/dev/null || true
        wait "$xpid" 2>/dev/null || true
        xpid=
    done
    fail "could not start Xvfb on any of :80..:89"
}

# Kills our X server as a crash would; its lock and socket are ours to remove.
kill_xvfb() {
    kill -KILL "$xpid"
    wait "$xpid" 2>/dev/null || true
    if [ "$(tr -d ' ' <"/tmp/.X$xdisplay-lock" 2>/dev/null)" = "$xpid" ]; then
        rm -f "/tmp/.X$xdisplay-lock" "/tmp/.X11-unix/X$xdisplay"
    fi
    xpid=
}

stop_xvfb() {
    [ -n "$xpid" ] || return 0
    kill -TERM "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    xpid=
}

# --- the editor -----------------------------------------------------------------

# Starts the editor in directory $1 and waits until its window is mapped
# and focused; $win is the window.
start_editor() {
    local dir=$1 until
    (cd "$dir" && exec "$editor" >"$tmp/editor.out" 2>"$tmp/editor.err") &
    epid=$!
    win=
    until=$(deadline 15)
    while [ -z "$win" ]; do
        kill -0 "$epid" 2>/dev/null || fail "the editor ended early: $(cat "$tmp/editor.err")"
        before "$until" || fail "no editor window appeared within 15 s"
        win=$(xdotool search --onlyvisible --pid "$epid" 2>/dev/null | head -n 1) || win=
        [ -n "$win" ] || sleep 0.05
    done
    until=$(deadline 10)
    while [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$win" ]; do
        before "$until" || fail "the editor window did not get the focus within 10 s"
        sleep 0.05
    done
}

# Waits for the editor to end; fails unless its status is $1.
expect_exit() {
    local until status=0
    until=$(deadline 10)
    while kill -0 "$epid" 2>/dev/null; do
        before "$until" || fail "the editor still runs after 10 s"
        sleep 0.05
    done
    wait "$epid" || status=$?
    epid=
    [ "$status" -eq "$1" ] || fail "exit status $status, want $1; stderr: $(cat "$tmp/editor.err")"
}

expect_stderr() {
    local got
    got=$(cat "$tmp/editor.err")
    [ "$got" = "$1" ] || fail "stderr is \"$got\", want \"$1\""
}

wait_for_file() {
    local until
    until=$(deadline 10)
    while [ ! -e "$1" ]; do
        before "$until" || fail "$1 did not appear within 10 s"
        sleep 0.05
    done
}

# Paints pixel (1,0) of object 0 in colour 1, and waits until the editor has
# handled it: after a second without keys it keeps a recovery copy.
paint_and_wait() {
    xdotool key Right space
    wait_for_file "$1/.OBJECTS.DAT.recovery"
}

# --- files ----------------------------------------------------------------------

# Sixteen blank objects with pixel (1,0) of object 0 in colour 1: plane 0 of
# row 0 is byte 10, and pixel 1 is its bit 6.
edited=$tmp/edited.dat
{
    for ((i = 0; i < 16; i++)); do
        printf '\x0f\x00\x0f\x00'
        if ((i == 0)); then
            printf '\x00\x00\x00\x00\x00\x00\x40\x00'
            head -c 122 /dev/zero
        else
            head -c 130 /dev/zero
        fi
    done
} >"$edited"

# The same with pixel (2,0) in colour 1 too: bit 5 of byte 10.
edited2=$tmp/edited2.dat
{
    head -c 10 "$edited"
    printf '\x60'
    tail -c +12 "$edited"
} >"$edited2"

# Fails unless file $1 starts with the 2144 bytes of $2.
expect_bytes() {
    local got=$1 want=$2 off
    [ -f "$got" ] || fail "$got is missing"
    if ! cmp -s -n 2144 "$want" "$got"; then
        off=$( (cmp -n 2144 "$want" "$got" || true) | sed -n 's/.*differ: [a-z]* \([0-9]*\),.*/\1/p')
        fail "$(basename "$got") differs from the expected bytes at byte $((${off:-1} - 1))"
    fi
}

expect_size() {
    [ "$(wc -c <"$1")" -eq "$2" ] || fail "$1 is $(wc -c <"$1") bytes, want $2"
}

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
    expect_exit 0
    expect_stderr "spritedit: display lost ($1); objects saved in OBJECTS.DAT"
    expect_bytes "$work/OBJECTS.DAT" "${2:-$edited}"
    expect_size "$work/OBJECTS.DAT" 2144
    expect_entries "$work" "OBJECTS.DAT "
    expect_entries "$TMPDIR" ""
}

start_xvfb
fresh "the X server is killed"
start_editor "$work"
paint_and_wait "$work"
lost=":$xdisplay"
kill_xvfb
lost_and_saved "connection to $lost broken"
say "ok: $case"

start_xvfb
# xkill comes with x11-utils; xdotool windowkill below does the same.
if command -v xkill >/dev/null; then
    fresh "xkill -id kills the window's connection"
    start_editor "$work"
    paint_and_wait "$work"
    xkill -id "$win" >/dev/null
    lost_and_saved "connection to :$xdisplay broken"
    say "ok: $case"
else
    say "skipped: xkill -id (x11-utils is not installed)"
fi

fresh "xdotool windowkill kills the window's connection"
start_editor "$work"
paint_and_wait "$work"
xdotool windowkill "$win"
lost_and_saved "connection to :$xdisplay broken"
say "ok: $case"

# Keys typed before the window is destroyed still count. The editor, stopped
# meanwhile, draws them on a window that is gone: those requests fail, and
# the errors must not end it.
fresh "another client destroys the window"
start_editor "$work"
paint_and_wait "$work"
kill -STOP "$epid"
xdotool key Right space
"$destroyer" "$win"
kill -CONT "$epid"
lost_and_saved "window destroyed by another program" "$edited2"
say "ok: $case"

fresh "the display is lost and the save fails"
start_editor "$work"
paint_and_wait "$work"
mkdir "$work/OBJECTS.DAT"
xdotool windowkill "$win"
expect_exit 1
rescue=$(ls "$TMPDIR")
[ "$(echo "$rescue" | wc -w)" -eq 1 ] || fail "rescue files: \"$rescue\""
expect_stderr "spritedit: display lost (connection to :$xdisplay broken); cannot save OBJECTS.DAT: Is a directory; your objects are in $TMPDIR/$rescue"
expect_bytes "$TMPDIR/$rescue" "$edited"
expect_size "$TMPDIR/$rescue" 2144
expect_bytes "$work/.OBJECTS.DAT.recovery" "$edited"
expect_entries "$work" ".OBJECTS.DAT.recovery OBJECTS.DAT "
rm "$TMPDIR/$rescue"
say "ok: $case"

# --- two editors, and one killed ---------------------------------------------------

fresh "a second editor in the same directory is refused"
start_editor "$work"
first=$epid
paint_and_wait "$work"
status=0
(cd "$work" && exec "$editor") 2>"$tmp/second.err" || status=$?
[ "$status" -eq 1 ] || fail "the second editor ended with status $status"
[ "$(cat "$tmp/second.err")" = "spritedit: OBJECTS.DAT: in use by spritedit (process $first)" ] ||
    fail "the second editor said \"$(cat "$tmp/second.err")\""
[ ! -e "$work/OBJECTS.DAT" ] || fail "the second editor wrote OBJECTS.DAT"
kill -TERM "$first"
expect_exit 0
expect_stderr ""
expect_bytes "$work/OBJECTS.DAT" "$edited"
expect_entries "$work" "OBJECTS.DAT "
say "ok: $case"

fresh "an editor killed with SIGKILL leaves its edits for the next start"
start_editor "$work"
paint_and_wait "$work"
{
    kill -KILL "$epid"
    wait "$epid" || true
} 2>/dev/null
epid=
[ ! -e "$work/OBJECTS.DAT" ] || fail "OBJECTS.DAT was written by a killed editor"
start_editor "$work"
# The title is UTF-8, which xprop prints as such only in a UTF-8 locale.
title=$(LC_ALL=C.UTF-8 xprop -id "$win" _NET_WM_NAME | sed -n 's/^[^=]* = //p')
[ "$title" = "\"spritedit — $work/OBJECTS.DAT (recovered)\"" ] || fail "window title $title"
expect_stderr "spritedit: recovered unsaved edits from .OBJECTS.DAT.recovery; Escape saves them to OBJECTS.DAT"
# Pixel (1,0) of object 0 is window pixel (302, 2) at the 2x scale: colour 1.
import -window "$win" "$tmp/shot.png"
pixel=$(convert "$tmp/shot.png" -crop 1x1+302+2 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
[ "$pixel" = "#0000AA" ] || fail "pixel (1,0) of object 0 shows $pixel, want #0000AA"
[ ! -e "$work/OBJECTS.DAT" ] || fail "the restart wrote OBJECTS.DAT before a save"
kill -TERM "$epid"
expect_exit 0
expect_bytes "$work/OBJECTS.DAT" "$edited"
expect_entries "$work" "OBJECTS.DAT "
say "ok: $case"

# --- idle CPU ---------------------------------------------------------------------

# utime + stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

if [ "$measure" = yes ]; then
    fresh "idle CPU"
    start_editor "$work"
    sleep 1
    t0=$(ticks "$epid")
    sleep 10
    t1=$(ticks "$epid")
    xdotool key space
    sleep 2
    t2=$(ticks "$epid")
    [ -e "$work/.OBJECTS.DAT.recovery" ] || fail "no recovery copy 2 s after an edit"
    sleep 10
    t3=$(ticks "$epid")
    say "idle CPU ticks ($(getconf CLK_TCK)/s): $((t1 - t0)) over 10 s without edits;" \
        "$((t2 - t1)) over the 2 s after an edit (the recovery copy written);" \
        "$((t3 - t2)) over the 10 s after that"
    kill -TERM "$epid"
    expect_exit 0
fi

say ok
