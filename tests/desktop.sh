#!/bin/bash
# Runs the editor as a desktop sees it, in private Xvfb servers: the scale it
# opens at on a 4K and a 1080p screen, its title (as older X clients read it
# too) and icon, the message box that --dialogs shows when it cannot go on
# (and that nothing shows without it), the menu entry as gio launches it and
# an OBJECTS.DAT opened as a file manager opens it, and a Russian layout's
# letter keys acting as a US keyboard's.
# Usage: desktop.sh /path/to/spritedit /path/to/messagebox
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=xharness.sh
. "$(dirname "${BASH_SOURCE[0]}")/xharness.sh" desktop

[ $# -eq 2 ] || fail "usage: desktop.sh /path/to/spritedit /path/to/messagebox"
editor=$(executable "$1")
messagebox=$(executable "$2")
start_harness xprop xwininfo setxkbmap xmodmap import compare script od cmp gio xdg-mime \
    update-mime-database
# Titles are UTF-8; xprop prints them as the locale allows.
export LC_ALL=C.UTF-8

home=$tmp/home
work=$home/art
mkdir -p "$work"
# The editor as a desktop's launcher starts it: in $work with HOME=$home, its
# standard error going to a file.
launch=(env "HOME=$home" "$editor")

# Fails unless the editor's window is of the given size.
# Usage: expect_size description size
expect_size() {
    local size
    size=$(bounded xdotool getwindowgeometry --shell "$win" | sed -n "s/^WIDTH=//p; s/^HEIGHT=//p" | paste -sd x)
    [ "$size" = "$2" ] || fail "$1: window is $size, want $2"
}

# --- message boxes ----------------------------------------------------------------

# The mapped top-level windows that are dialogs. Without a window manager,
# top-level windows are the root's children.
dialogs() {
    local id
    for id in $(bounded xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        bounded xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep _NET_WM_WINDOW_TYPE_DIALOG >/dev/null || continue
        bounded xwininfo -id "$id" 2>/dev/null | grep "Map State: IsViewable" >/dev/null && echo "$id"
    done
}

# Waits for a dialog to appear while the process $1 runs, and sets box.
# Usage: await_dialog pid description
await_dialog() {
    box=
    wait_for "$2" 15 found_dialog "$@" || fail "$2: no message box appeared within 15 s"
}
found_dialog() {
    kill -0 "$1" 2>/dev/null || fail "$2: ended before any message box appeared"
    box=$(dialogs | head -n 1)
    [ -n "$box" ]
}

# Presses the box's default button, as a person dismissing it would.
dismiss() {
    bounded xdotool windowfocus "$1" 2>/dev/null || true
    keys Return
}

# A picture of the box with nothing but the given text, for comparison.
# Usage: reference_box text picture
reference_box() {
    local mpid
    "$messagebox" spritedit "$1" 2>"$tmp/messagebox.err" &
    mpid=$!
    await_dialog "$mpid" "the reference box"
    bounded import -window "$box" "$2"
    dismiss "$box"
    wait_for "dismissing the reference box" 10 not_running "$mpid" ||
        fail "the reference box still shows 10 s after it was dismissed"
    wait "$mpid" || fail "the reference box failed: $(cat "$tmp/messagebox.err")"
}

# --- 4K: opens at 5x, title, icon ----------------------------------------------------

start_xvfb 3840x2160
start_editor "${launch[@]}"
expect_size "on 3840x2160" 3200x1750

title='"spritedit — ~/art/OBJECTS.DAT — object 0, colour 1 (blue)"'
[ "$(property "$win" _NET_WM_NAME)" = "$title" ] ||
    fail "_NET_WM_NAME is $(property "$win" _NET_WM_NAME), want $title"
[ "$(property "$win" WM_NAME)" = "$title" ] || fail "WM_NAME is $(property "$win" WM_NAME), want $title"
# Older clients read WM_NAME only as STRING or COMPOUND_TEXT: xdotool's
# search by name is one of them.
wmname=$(LC_ALL=C.UTF-8 bounded xprop -id "$win" WM_NAME)
[[ $wmname == "WM_NAME(COMPOUND_TEXT) = "* ]] || fail "WM_NAME is not COMPOUND_TEXT: $wmname"
found=$(bounded xdotool search --name '^spritedit — ~/art/OBJECTS\.DAT — object 0, colour 1 \(blue\)$' ||
    true)
[ "$found" = "$win" ] || fail "xdotool search --name finds \"$found\", want the window $win"
# The desktop entry's StartupWMClass ties the window to the entry and its icon.
[ "$(property "$win" WM_CLASS)" = '"spritedit", "spritedit"' ] ||
    fail "WM_CLASS is $(property "$win" WM_CLASS), want the desktop entry's StartupWMClass"

# _NET_WM_ICON is width, height, then ARGB pixels row by row. The art is 16
# pixels square; its corners are transparent and its row 14 is the sixteen
# colours in order.
bounded xprop -id "$win" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' |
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

keys Escape
expect_exit "Escape on 4K" 0

# --- 1080p: opens at 2x --------------------------------------------------------------

start_xvfb 1920x1080
rm -f "$work/OBJECTS.DAT"
start_editor "${launch[@]}"
expect_size "on 1920x1080" 1280x700
keys Escape
expect_exit "Escape on 1080p" 0

# --- message boxes ---------------------------------------------------------------------

printf 'short' >"$work/OBJECTS.DAT"
message="OBJECTS.DAT: 5 bytes, expected 2144 (16 blocks of 134)"

# Started as the desktop entry starts it, with standard error not a terminal.
# The box also names the file in full and says what to do.
boxtext=$(printf '%s\n\nThe file is %s. Move the file away or fix it, then start spritedit again.' \
    "$message" "$(realpath "$work/OBJECTS.DAT")")
reference_box "$boxtext" "$tmp/reference.png"
run_editor "${launch[@]}" --dialogs
await_dialog "$epid" "--dialogs with a refused file"
bounded import -window "$box" "$tmp/box.png"
differ=$(bounded compare -metric AE "$tmp/reference.png" "$tmp/box.png" null: 2>&1) || true
[ "$differ" = 0 ] || fail "the message box does not show \"$message\" ($differ pixels differ from the reference)"
kill -0 "$epid" 2>/dev/null || fail "the editor did not wait for its message box"
# The message is on standard error before the box shows.
expect_stderr "spritedit: $message"
dismiss "$box"
expect_exit "--dialogs with a refused file, box dismissed" 1

# Without --dialogs nothing holds up the exit, and no box appears.
run_editor "${launch[@]}"
expect_exit "a refused file without --dialogs" 1
[ -z "$(dialogs)" ] || fail "a message box appeared without --dialogs"
expect_stderr "spritedit: $message"

# With standard error a terminal, the message is seen there: no box either.
run_editor script -qec "$(printf '%q ' "${launch[@]}")--dialogs" /dev/null
expect_exit "a refused file with --dialogs in a terminal" 1
[ -z "$(dialogs)" ] || fail "a message box appeared though standard error was a terminal"
grep -qF "spritedit: $message" "$tmp/editor.out" || fail "the terminal did not show the message"

# --- started from the menu ------------------------------------------------------------

# The menu entry and the MIME type installed for this user alone, as after an
# install into ~/.local, the entry the type's default. gio launches the entry
# as a menu does, from the home folder; the spritedit it finds is this one.
sourcedesktop=$(dirname "${BASH_SOURCE[0]}")/../desktop
data=$home/.local/share
mkdir -p "$data/applications" "$data/mime/packages" "$tmp/bin"
cp "$sourcedesktop/spritedit.desktop" "$data/applications/"
cp "$sourcedesktop/spritedit-mime.xml" "$data/mime/packages/spritedit.xml"
ln -s "$editor" "$tmp/bin/spritedit"
desktopenv=(env "HOME=$home" "XDG_DATA_HOME=$data" "XDG_CONFIG_HOME=$home/.config"
    "XDG_DATA_DIRS=/usr/share" "PATH=$tmp/bin:$PATH")
bounded "${desktopenv[@]}" update-mime-database "$data/mime" >/dev/null || fail "update-mime-database failed"
bounded "${desktopenv[@]}" xdg-mime default spritedit.desktop application/x-spritedit-objects

# Runs gio with the arguments given, from the home folder, then types 9,
# space, Escape at the editor window whose title matches: colour 9 at
# (0,0) of object 0, planes 3 and 0, bytes 4 and 10.
# Usage: edit_through_gio description title_pattern gio_arguments...
edit_through_gio() {
    local desc=$1 pattern=$2 pid
    shift 2
    (cd "$home" && exec "${desktopenv[@]}" gio "$@") >"$tmp/gio.log" 2>&1 || fail "$desc: gio $*: $(cat "$tmp/gio.log")"
    # gio's child is not ours: its window is found by the file it names.
    wait_for "$desc" 15 window_named "$pattern" ||
        fail "$desc: no editor window on $pattern within 15 s: $(tr '\n' ' ' <"$tmp/gio.log")"
    pid=$(bounded xdotool getwindowpid "$win")
    wait_for "$desc: the focus" 10 has_focus || fail "$desc: the editor did not get the focus"
    keys 9 space Escape
    wait_for "$desc: closing" 10 not_running "$pid" || fail "$desc: the editor still runs 10 s after Escape"
    expected_file "$tmp/painted.dat" "4=80 10=80"
}
window_named() {
    win=$(bounded xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || win=
    [ -n "$win" ]
}

rm -f "$home/OBJECTS.DAT"
edit_through_gio "the menu entry" ' ~/OBJECTS\.DAT — object ' launch "$data/applications/spritedit.desktop"
expect_file "the menu entry edits ~/OBJECTS.DAT" "$home/OBJECTS.DAT" "$tmp/painted.dat"

# A file manager's double click on an OBJECTS.DAT elsewhere opens that file.
mkdir -p "$work/game"
expected_file "$work/game/OBJECTS.DAT" ""
cp "$home/OBJECTS.DAT" "$tmp/home-before.dat"
edit_through_gio "opening game/OBJECTS.DAT" 'game/OBJECTS\.DAT — object ' open "$work/game/OBJECTS.DAT"
expect_file "the file opened from a file manager" "$work/game/OBJECTS.DAT" "$tmp/painted.dat"
expect_file "~/OBJECTS.DAT, left alone by the opened file's editor" "$home/OBJECTS.DAT" "$tmp/home-before.dat"

# --- a Russian layout -------------------------------------------------------------------

rm -f "$work/OBJECTS.DAT"
bounded setxkbmap ru
# Keycodes are positions: 38 is A, 39 S, 56 B on a US keyboard.
keycode38=$(bounded xmodmap -pke | grep '^keycode  38 ')
[[ "$keycode38" == "keycode  38 = Cyrillic_ef "* ]] || fail "setxkbmap ru did not take: $keycode38"
start_editor "${launch[@]}"
# A is colour 10, Shift+S fills object 0 with it; B is colour 11, space paints (0,0).
keys 38 shift+39 56 space Escape
expect_exit "Russian layout" 0
# Object 0 all colour 10 (planes 3 and 1: bytes 4+8y and 8+8y all ff), but
# (0,0) in colour 11 (planes 3, 1, 0: byte 10 gets bit 7).
fill="10=80"
for y in $(seq 0 15); do
    fill="$fill $((4 + 8 * y))=ff $((5 + 8 * y))=ff $((8 + 8 * y))=ff $((9 + 8 * y))=ff"
done
expect_saved "after A, Shift+S, B, space on a Russian layout" "$fill"

say ok
