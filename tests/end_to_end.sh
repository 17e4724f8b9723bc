#!/bin/bash
# Runs the real editor in a private Xvfb, types at it with xdotool, checks
# every pixel of its window and the bytes of the OBJECTS.DAT it writes.
# Usage: end_to_end.sh /path/to/spritedit
set -euo pipefail

say() { echo "end_to_end: $*"; }
fail() {
    echo "end_to_end: FAIL: $*" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: end_to_end.sh /path/to/spritedit"
{ [ -f "$1" ] && [ -x "$1" ]; } || fail "$1 is not an executable"
# The editor runs in its own directory, so a relative path must be made absolute.
editor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
for tool in Xvfb xdotool import convert od cmp; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

tmp=$(mktemp -d /tmp/spritedit_e2e.XXXXXX)
work=$tmp/work
mkdir "$work"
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

# --- X server -----------------------------------------------------------------

start_xvfb() {
    local n until
    for n in 90 91 92 93 94 95 96 97 98 99; do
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
                return 0
            fi
            sleep 0.05
        done
        # Lost a race for this number, or it never answered: try the next.
        kill -TERM "$xpid" 2>/dev/null || true
        wait "$xpid" 2>/dev/null || true
        xpid=
    done
    fail "could not start Xvfb on any of :90..:99"
}

# --- the editor ---------------------------------------------------------------

editor_died() {
    local status=0
    wait "$epid" || status=$?
    epid=
    fail "$1: editor exited early with status $status; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}

# Starts the editor in $work, through the command given if any, and waits
# until its window is mapped and focused.
start_editor() {
    local until
    (cd "$work" && exec "$@" "$editor" >"$tmp/editor.out" 2>"$tmp/editor.err") &
    epid=$!
    win=
    until=$(deadline 15)
    while [ -z "$win" ]; do
        kill -0 "$epid" 2>/dev/null || editor_died "waiting for the window"
        before "$until" || fail "no window named spritedit appeared within 15 s"
        win=$(xdotool search --onlyvisible --name '^spritedit$' 2>/dev/null | head -n 1) || win=
        [ -n "$win" ] || sleep 0.05
    done
    local size
    size=$(xdotool getwindowgeometry --shell "$win" | sed -n "s/^WIDTH=//p; s/^HEIGHT=//p" | paste -sd x) || true
    [ "$size" = 1280x700 ] || fail "window is $size, want 1280x700"
    # Keys typed before the window has the focus would go nowhere.
    until=$(deadline 10)
    while [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$win" ]; do
        kill -0 "$epid" 2>/dev/null || editor_died "waiting for the focus"
        before "$until" || fail "the editor window did not get the keyboard focus within 10 s"
        sleep 0.05
    done
}

# Waits for the editor to end by itself and fails unless its status is 0.
expect_exit_ok() {
    local until status=0
    until=$(deadline 10)
    while kill -0 "$epid" 2>/dev/null; do
        before "$until" || fail "$1: editor still running after 10 s"
        sleep 0.05
    done
    wait "$epid" || status=$?
    epid=
    [ "$status" -eq 0 ] || fail "$1: exit status $status, want 0; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}

# --- the screen -----------------------------------------------------------------

# Checks every window pixel against the screen the editor should show. The
# text is the only part not known exactly: there each 2x2 block must be black
# or white and uniform, every label and instruction line must have some
# white, and the sixteen labels must all differ.
# Variables: cur (current object), cx, cy (cursor), paint ("obj:x:y:colour ...").
cat >"$tmp/screen.awk" <<'EOF'
BEGIN {
    split("000000 0000aa 00aa00 00aaaa aa0000 aa00aa aa5500 aaaaaa " \
          "555555 5555ff 55ff55 55ffff ff5555 ff55ff ffff55 ffffff", rgb, " ")
    for (i = 0; i < 16; i++) hex[i] = rgb[i + 1]
    n = split(paint, items, " ")
    for (i = 1; i <= n; i++) {
        split(items[i], f, ":")
        painted[f[1], f[2], f[3]] = f[4] + 0
    }
    split("30 50 60 80 100", linetops, " ")
    width = 1280; height = 700; bad = 0; pos = 0
}

function objectcolour(o, x, y,    v) {
    v = ((o, x, y) in painted) ? painted[o, x, y] : 0
    if (o == cur && x == cx && y == cy) v = 15 - v
    return v
}

# Sets want (colour) and what (a description) for screen pixel (sx, sy);
# want is -1 inside text, where textkey names the label or line.
function model(sx, sy,    c, r, left, top, i) {
    if (sx <= 128 && sy <= 128) {
        if (sx % 8 == 0 || sy % 8 == 0) { want = 15; what = "grid line"; return }
        want = objectcolour(cur, int(sx / 8), int(sy / 8))
        what = "grid cell (" int(sx / 8) "," int(sy / 8) ") of object " cur
        return
    }
    for (c = 0; c < 2; c++) {
        left = 150 + 20 * c
        if (sx < left - 1 || sx > left + 16) continue
        for (r = 0; r < 8; r++) {
            top = 1 + 20 * r
            if (sy < top - 1 || sy > top + 16) continue
            if (sx == left - 1 || sx == left + 16 || sy == top - 1 || sy == top + 16) {
                want = 15; what = "outline of object " (8 * c + r); return
            }
            want = objectcolour(8 * c + r, sx - left, sy - top)
            what = "pixel (" (sx - left) "," (sy - top) ") of object " (8 * c + r)
            return
        }
    }
    if (sy >= 190 && sy <= 205 && sx < 256) {
        want = int(sx / 16); what = "swatch " want; return
    }
    if (sy >= 180 && sy <= 187 && sx < 256 && sx % 16 >= 4 && sx % 16 <= 11) {
        want = -1; textkey = "label " int(sx / 16); return
    }
    for (i = 1; i <= 5; i++)
        if (sx >= 260 && sy >= linetops[i] && sy < linetops[i] + 8) {
            want = -1; textkey = "instruction line at y " linetops[i]; return
        }
    want = 0; what = "background"
}

function report(sx, sy, wx, wy, got, expected, desc) {
    if (bad < 5)
        printf "screen (%d,%d) window (%d,%d): got %s, want %s (%s)\n", sx, sy, wx, wy, got, expected, desc
    bad++
}

{
    got = $1 $2 $3
    wx = pos % width; wy = int(pos / width); pos++
    sx = int(wx / 2); sy = int(wy / 2)
    model(sx, sy)
    if (want >= 0) {
        if (got != hex[want]) report(sx, sy, wx, wy, got, hex[want], what)
        next
    }
    if (got != "000000" && got != "ffffff") {
        report(sx, sy, wx, wy, got, "000000 or ffffff", textkey)
        next
    }
    if (wx % 2 == 0 && wy % 2 == 0) {
        text[sx, sy] = got
        if (got == "ffffff") whites[textkey]++
        if (textkey ~ /^label/) glyph[textkey] = glyph[textkey] (got == "ffffff" ? "#" : ".")
    } else if (text[sx, sy] != got)
        report(sx, sy, wx, wy, got, text[sx, sy], textkey " (2x2 block not uniform)")
}

END {
    if (pos != width * height) {
        printf "screenshot has %d pixels, want %d\n", pos, width * height
        exit 1
    }
    for (i = 0; i < 16; i++) {
        k = "label " i
        if (!(k in whites)) { printf "%s above swatch %d is blank\n", k, i; bad++ }
        for (j = 0; j < i; j++)
            if (glyph[k] == glyph["label " j]) { printf "labels %d and %d look the same\n", j, i; bad++ }
    }
    for (i = 1; i <= 5; i++)
        if (!(("instruction line at y " linetops[i]) in whites)) {
            printf "instruction line at y %d is blank\n", linetops[i]; bad++
        }
    if (bad) { if (bad > 5) printf "... %d mismatches in all\n", bad; exit 1 }
}
EOF

# One pass over the screenshot; the findings go to $tmp/screen.out.
check_screen() {
    import -window "$win" "$tmp/shot.png" 2>"$tmp/import.err" || {
        echo "import failed: $(tr '\n' ' ' <"$tmp/import.err")" >"$tmp/screen.out"
        return 1
    }
    convert "$tmp/shot.png" -depth 8 rgb:- | od -An -v -tx1 -w3 |
        awk -v cur="$1" -v cx="$2" -v cy="$3" -v paint="$4" -f "$tmp/screen.awk" >"$tmp/screen.out"
}

# Waits until the window shows the given state; the editor draws as keys come
# in, so a check may see an earlier state first.
# Usage: expect_screen description cur cx cy paint
expect_screen() {
    local until
    until=$(deadline 15)
    until check_screen "$2" "$3" "$4" "$5"; do
        kill -0 "$epid" 2>/dev/null || editor_died "$1"
        if ! before "$until"; then
            sed 's/^/  /' "$tmp/screen.out" >&2
            fail "$1: screen still wrong after 15 s: $(head -n 1 "$tmp/screen.out")"
        fi
        sleep 0.1
    done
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

expect_file() {
    local desc=$1 want=$2 got=$work/OBJECTS.DAT size off
    [ -f "$got" ] || fail "$desc: no OBJECTS.DAT written"
    size=$(wc -c <"$got")
    [ "$size" -eq 2144 ] || fail "$desc: OBJECTS.DAT is $size bytes, want 2144"
    if ! cmp -s "$want" "$got"; then
        off=$( (cmp "$want" "$got" || true) | sed -n 's/.*differ: [a-z]* \([0-9]*\),.*/\1/p')
        off=$((off - 1))
        fail "$desc: OBJECTS.DAT byte $off is 0x$(od -An -tx1 -j "$off" -N 1 "$got" | tr -d ' '), want 0x$(od -An -tx1 -j "$off" -N 1 "$want" | tr -d ' ')"
    fi
}

keys() { xdotool key "$@"; }
repeat() {
    local i
    for ((i = 0; i < $2; i++)); do printf '%s ' "$1"; done
}

# --- first run: no file, paint, save with Escape ----------------------------------

start_xvfb
start_editor
expect_screen "fresh start" 0 0 0 ""

# Left, Up and Page Up at 0 must stay put, so the paint lands at (1,1) of object 0.
keys Prior Left Up Right Down space 4 Right space Next e space
first="0:1:1:1 0:2:1:4 1:2:1:14"
expect_screen "after painting" 1 2 1 "$first"

keys Escape
expect_exit_ok "Escape"
# Row 1 of object 0 starts at 4+8*1=12; planes 3,2,1,0 of pixels 0-7 are bytes
# 12,14,16,18, bit 7 leftmost. Colour 1 at (1,1) is plane 0 bit 6: byte 18=40.
# Colour 4 at (2,1) is plane 2 bit 5: byte 14=20. Object 1 starts at 134, so
# colour 14 (planes 3,2,1) at its (2,1) is bytes 146,148,150=20.
firstbytes="14=20 18=40 146=20 148=20 150=20"
expected_file "$tmp/first.dat" "$firstbytes"
expect_file "after Escape" "$tmp/first.dat"

# --- second run: the file comes back, paint, end with SIGTERM ---------------------

start_editor
expect_screen "reopened" 0 0 0 "$first"

# Page Down and the arrows must stop at 15: this lands on (15,15) of object 15.
# shellcheck disable=SC2046
keys $(repeat Next 16) $(repeat Right 17) $(repeat Down 17) b space
expect_screen "after painting object 15" 15 15 15 "$first 15:15:15:11"

kill -TERM "$epid"
expect_exit_ok "SIGTERM"
# Object 15 starts at 15*134=2010, its row 15 at 2010+4+8*15=2134. Pixel 15 is
# bit 0 of the second byte of each plane: colour 11 (planes 3,1,0) gives
# bytes 2135,2139,2141=01.
expected_file "$tmp/second.dat" "$firstbytes 2135=01 2139=01 2141=01"
expect_file "after SIGTERM" "$tmp/second.dat"

# --- third run: Ctrl-C from a terminal, as SIGINT, also saves ----------------------

# A background job here has SIGINT ignored; a terminal's editor would not.
start_editor env --default-signal=INT
keys 7 space
expect_screen "after painting with 7" 0 0 0 "$first 15:15:15:11 0:0:0:7"
kill -INT "$epid"
expect_exit_ok "SIGINT"
# Colour 7 (planes 2,1,0) at (0,0) of object 0 is bit 7 of bytes 6, 8 and 10.
expected_file "$tmp/third.dat" "6=80 8=80 10=80 $firstbytes 2135=01 2139=01 2141=01"
expect_file "after SIGINT" "$tmp/third.dat"

say ok
