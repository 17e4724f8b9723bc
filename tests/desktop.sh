#!/bin/bash
# Runs the editor as a desktop sees it, in private Xvfb servers: the scale it
# opens at on a 4K and a 1080p screen, its title and icon, the message box
# that --dialogs shows when it cannot go on (and that nothing shows without
# it), and a Russian layout's letter keys acting as a US keyboard's.
# Usage: desktop.sh /path/to/spritedit /path/to/messagebox
set -euo pipefail

say() { echo "desktop: $*"; }
fail() {
    echo "desktop: FAIL: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: desktop.sh /path/to/spritedit /path/to/messagebox"
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
editor=$(absolute "$1")
messagebox=$(absolute "$2")
for tool in Xvfb xdotool xprop xwininfo setxkbmap xmodmap import compare script od cmp; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
# Titles are UTF-8; xprop prints them as the locale allows.
export LC_ALL=C.UTF-8

tmp=$(mktemp -d /tmp/spritedit_desktop.XXXXXX)
home=$tmp/home
work=$home/art
mkdir -p "$work"
xpid=
epid=

cleanup() {
    local status=$?
    set +e
    # KILL, not TERM: a TERM would make a leftover editor save into $work.
    [ -n "$epid" ] && kill -KILL "$epid" 2>/dev/null && wait "$epid" 2>/dev/null
    [ -n "$xpid" ] && kill -TERM "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Seconds since the epoch with a fraction, for timeouts only.
now() { date +%s.%N; }
before() { awk -v a="$(now)" -v b="$1" 'BEGIN { exit !(a < b) }'; }
deadline() { awk -v a="$(now)" -v d="$1" 'BEGIN { printf "%.3f", a + d }'; }

# --- X servers ------------------------------------------------------------------

stop_xvfb() {
    [ -n "$xpid" ] || return 0
    kill -TERM "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
    xpid=
}

# Starts an Xvfb of the given size on a display number it picks itself, so
# that no other server (another test's, a developer's) is ever touched;
# -noreset keeps the keyboard layout set while no client is connected.
start_xvfb() {
    local until
    stop_xvfb
    : >"$tmp/displayfd"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$tmp/displayfd" >"$tmp/xvfb.log" 2>&1 &
    xpid=$!
    until=$(deadline 10)
    until [ -n "$(tr -d '\n' <"$tmp/displayfd")" ] &&
        DISPLAY=":$(tr -d '\n' <"$tmp/displayfd")" xdotool getmouselocation >/dev/null 2>&1; do
        kill -0 "$xpid" 2>/dev/null || fail "Xvfb $1 exited: $(tr '\n' ' ' <"$tmp/xvfb.log")"
        before "$until" || fail "Xvfb $1 did not answer within 10 s"
        sleep 0.05
    done
    DISPLAY=":$(tr -d '\n' <"$tmp/displayfd")"
    export DISPLAY
}

# --- the editor -----------------------------------------------------------------

editor_died() {
    local status=0
    wait "$epid" || status=$?
    epid=
    fail "$1: editor exited early with status $status; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}

# Starts the editor in $work with HOME=$home and the given arguments, its
# standard error going to a file, as a desktop's launcher would.
run_editor() {
    (cd "$work" && HOME=$home exec "$editor" "$@" >"$tmp/editor.out" 2>"$tmp/editor.err") &
    epid=$!
}

# Starts the editor plainly and waits until its window is mapped and focused.
start_editor() {
    local until
    run_editor
    win=
    until=$(deadline 15)
    while [ -z "$win" ]; do
        kill -0 "$epid" 2>/dev/null || editor_died "waiting for the window"
        before "$until" || fail "no window of the editor appeared within 15 s"
        win=$(xdotool search --onlyvisible --pid "$epid" 2>/dev/null | head -n 1) || win=
        [ -n "$win" ] || sleep 0.05
    done
    until=$(deadline 10)
    while [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$win" ]; do
        kill -0 "$epid" 2>/dev/null || editor_died "waiting for the focus"
        before "$until" || fail "the editor window did not get the keyboard focus within 10 s"
        sleep 0.05
    done
}

# Waits for the editor to end by itself with the given status.
expect_exit() {
    local until status=0
    until=$(deadline 10)
    while kill -0 "$epid" 2>/dev/null; do
        before "$until" || fail "$1: editor still running after 10 s"
        sleep 0.05
    done
    wait "$epid" || status=$?
    epid=
    [ "$status" -eq "$2" ] ||
        fail "$1: exit status $status, want $2; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}

expect_size() {
    local size
    size=$(xdotool getwindowgeometry --shell "$win" | sed -n "s/^WIDTH=//p; s/^HEIGHT=//p" | paste -sd x)
    [ "$size" = "$2" ] || fail "$1: window is $size, want $2"
}

# The value of a text property as xprop prints it, quotes and all.
property() { xprop -id "$1" "$2" | sed -n 's/^[^=]* = //p'; }

# --- message boxes ----------------------------------------------------------------

# The mapped top-level windows that are dialogs. Without a window manager,
# top-level windows are the root's children.
dialogs() {
    local id
    for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep _NET_WM_WINDOW_TYPE_DIALOG >/dev/null || continue
        xwininfo -id "$id" 2>/dev/null | grep "Map State: IsViewable" >/dev/null && echo "$id"
    done
}

# Waits for a dialog to appear while the process $1 runs, and sets box.
await_dialog() {
    local until
    box=
    until=$(deadline 15)
    while [ -z "$box" ]; do
        kill -0 "$1" 2>/dev/null || fail "$2: ended before any message box appeared"
        before "$until" || fail "$2: no message box appeared within 15 s"
        box=$(dialogs | head -n 1)
        [ -n "$box" ] || sleep 0.05
    done
}

# Presses the box's default button, as a person dismissing it would.
dismiss() {
    xdotool windowfocus "$1" 2>/dev/null || true
    xdotool key Return
}

# A picture of the box with nothing but the given text, for comparison.
# Usage: reference_box text picture
reference_box() {
    local mpid
    "$messagebox" spritedit "$1" 2>"$tmp/messagebox.err" &
    mpid=$!
    await_dialog "$mpid" "the reference box"
    import -window "$box" "$2"
    dismiss "$box"
    wait "$mpid" || fail "the reference box failed: $(cat "$tmp/messagebox.err")"
}

# --- OBJECTS.DAT ------------------------------------------------------------------

# Writes the file 16 empty objects make, with the given bytes changed.
# Usage: expected_file path "offset=hex ..."
expected_file() {
    local bytes=() i patch
    for ((i = 0; i < 2144; i++)); do bytes[i]=00; done
    for ((i = 0; i < 16; i++)); do
        bytes[134 * i]=0f
        bytes[134 * i + 2]=0f
    done
    for patch in $2; do bytes[${patch%=*}]=${patch#*=}; done
    printf '%b' "$(printf '\\x%s' "${bytes[@]}")" >"$1"
}

# --- 4K: opens at 5x, title, icon ----------------------------------------------------

start_xvfb 3840x2160
start_editor
expect_size "on 3840x2160" 3200x1750

title='"spritedit — ~/art/OBJECTS.DAT"'
[ "$(property "$win" _NET_WM_NAME)" = "$title" ] ||
    fail "_NET_WM_NAME is $(property "$win" _NET_WM_NAME), want $title"
[ "$(property "$win" WM_NAME)" = "$title" ] || fail "WM_NAME is $(property "$win" WM_NAME), want $title"
# The desktop entry's StartupWMClass ties the window to the entry and its icon.
[ "$(property "$win" WM_CLASS)" = '"spritedit", "spritedit"' ] ||
    fail "WM_CLASS is $(property "$win" WM_CLASS), want the desktop entry's StartupWMClass"

# _NET_WM_ICON is width, height, then ARGB pixels row by row. The art is 16
# pixels square; its corners are transparent and its row 14 is the sixteen
# colours in order.
xprop -id "$win" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' |
    tr ',' '\n' >"$tmp/icon"
iconsize=$(sed -n 1p "$tmp/icon")
if ! [ "$iconsize" -ge 16 ] || [ $((iconsize % 16)) -ne 0 ] || [ "$(sed -n 2p "$tmp/icon")" != "$iconsize" ]; then
    fail "_NET_WM_ICON is not a square multiple of 16 pixels: $(head -c 80 "$tmp/icon" | tr '\n' ' ')"
fi
[ "$(wc -l <"$tmp/icon")" -eq $((2 + iconsize * iconsize)) ] ||
    fail "_NET_WM_ICON has $(($(wc -l <"$tmp/icon") - 2)) pixels, want $((iconsize * iconsize))"
iconpixel() { sed -n "$((3 + $2 * iconsize + $1))p" "$tmp/icon"; }
scale=$((iconsize / 16))
for corner in "0 0" "$((iconsize - 1)) 0" "0 $((iconsize - 1))" "$((iconsize - 1)) $((iconsize - 1))"; do
    # shellcheck disable=SC2086
    alpha=$(($(iconpixel $corner) >> 24))
    [ "$alpha" -eq 0 ] || fail "icon corner ($corner) is not transparent"
done
colours=(000000 0000aa 00aa00 00aaaa aa0000 aa00aa aa5500 aaaaaa 555555 5555ff 55ff55 55ffff ff5555 ff55ff ffff55 ffffff)
for colour in $(seq 0 15); do
    got=$(printf '%08x' "$(iconpixel $((colour * scale + scale / 2)) $((14 * scale + scale / 2)))")
    [ "$got" = "ff${colours[colour]}" ] || fail "icon strip colour $colour is $got, want ff${colours[colour]}"
done

xdotool key Escape
expect_exit "Escape on 4K" 0

# --- 1080p: opens at 2x --------------------------------------------------------------

start_xvfb 1920x1080
rm -f "$work/OBJECTS.DAT"
start_editor
expect_size "on 1920x1080" 1280x700
xdotool key Escape
expect_exit "Escape on 1080p" 0

# --- message boxes ---------------------------------------------------------------------

printf 'short' >"$work/OBJECTS.DAT"
message="OBJECTS.DAT: 5 bytes, expected 2144 (16 blocks of 134)"

# Started as the desktop entry starts it, with standard error not a terminal.
reference_box "$message" "$tmp/reference.png"
run_editor --dialogs
await_dialog "$epid" "--dialogs with a refused file"
import -window "$box" "$tmp/box.png"
differ=$(compare -metric AE "$tmp/reference.png" "$tmp/box.png" null: 2>&1) || true
[ "$differ" = 0 ] || fail "the message box does not show \"$message\" ($differ pixels differ from the reference)"
kill -0 "$epid" 2>/dev/null || fail "the editor did not wait for its message box"
[ "$(cat "$tmp/editor.err")" = "spritedit: $message" ] ||
    fail "stderr is \"$(cat "$tmp/editor.err")\", want the message before the box"
dismiss "$box"
expect_exit "--dialogs with a refused file, box dismissed" 1

# Without --dialogs nothing holds up the exit, and no box appears.
run_editor
expect_exit "a refused file without --dialogs" 1
[ -z "$(dialogs)" ] || fail "a message box appeared without --dialogs"
[ "$(cat "$tmp/editor.err")" = "spritedit: $message" ] || fail "stderr is \"$(cat "$tmp/editor.err")\""

# With standard error a terminal, the message is seen there: no box either.
(cd "$work" && HOME=$home exec script -qec "$(printf '%q' "$editor") --dialogs" /dev/null >"$tmp/editor.err" 2>&1) &
epid=$!
expect_exit "a refused file with --dialogs in a terminal" 1
[ -z "$(dialogs)" ] || fail "a message box appeared though standard error was a terminal"
grep -qF "spritedit: $message" "$tmp/editor.err" || fail "the terminal did not show the message"

# --- a Russian layout -------------------------------------------------------------------

rm -f "$work/OBJECTS.DAT"
setxkbmap ru
# Keycodes are positions: 38 is A, 39 S, 56 B on a US keyboard.
keycode38=$(xmodmap -pke | grep '^keycode  38 ')
[[ "$keycode38" == "keycode  38 = Cyrillic_ef "* ]] || fail "setxkbmap ru did not take: $keycode38"
start_editor
# A is colour 10, Shift+S fills object 0 with it; B is colour 11, space paints (0,0).
xdotool key 38 shift+39 56 space Escape
expect_exit "Russian layout" 0
# Object 0 all colour 10 (planes 3 and 1: bytes 4+8y and 8+8y all ff), but
# (0,0) in colour 11 (planes 3, 1, 0: byte 10 gets bit 7).
fill="10=80"
for y in $(seq 0 15); do
    fill="$fill $((4 + 8 * y))=ff $((5 + 8 * y))=ff $((8 + 8 * y))=ff $((9 + 8 * y))=ff"
done
expected_file "$tmp/russian.dat" "$fill"
cmp -s "$tmp/russian.dat" "$work/OBJECTS.DAT" ||
    fail "OBJECTS.DAT after A, Shift+S, B, space on a Russian layout: $(cmp "$tmp/russian.dat" "$work/OBJECTS.DAT" 2>&1 || true)"

say ok
