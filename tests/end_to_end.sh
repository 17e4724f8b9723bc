#!/bin/bash
# Runs the real editor in a private Xvfb, types at it with xdotool, checks
# every pixel of its window and the bytes of the OBJECTS.DAT it writes.
# Usage: end_to_end.sh /path/to/spritedit
#
# The cases at the bottom are built from the helpers above them: start_editor,
# keys, expect_screen, expect_exit, expect_file. Every wait is bounded, so a
# hang fails within seconds.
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
for tool in Xvfb xdotool openbox convert od cmp timeout; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
# The clock below needs bash 5.
[ -n "${EPOCHREALTIME:-}" ] || fail "bash ${BASH_VERSION} has no EPOCHREALTIME"

tmp=$(mktemp -d /tmp/spritedit_e2e.XXXXXX)
work=$tmp/work
mkdir "$work"
xpid=
wmpid=
epid=
win=

cleanup() {
    local status=$?
    set +e
    # KILL, not TERM: a TERM would make a leftover editor save into $work.
    [ -n "$epid" ] && kill -KILL "$epid" 2>/dev/null && wait "$epid" 2>/dev/null
    [ -n "$wmpid" ] && kill -TERM "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
    [ -n "$xpid" ] && kill -TERM "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- time limits -----------------------------------------------------------------

# Milliseconds since the epoch, without starting a process.
now_ms() {
    local micro=${EPOCHREALTIME/[.,]/}
    echo $((micro / 1000))
}
deadline() { echo $(($(now_ms) + $1 * 1000)); }
before() { (($(now_ms) < $1)); }

# Every call to an X client goes through this: a wedged server must fail the
# test, not hang it.
bounded() { timeout -k 2 10 "$@"; }

editor_died() {
    local status=0
    wait "$epid" || status=$?
    epid=
    fail "$1: editor exited early with status $status; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}

# Runs a command until it succeeds; false if it has not within the seconds
# given. While the editor should be running its death fails at once.
# Usage: wait_for description seconds command...
wait_for() {
    local desc=$1 limit
    limit=$(deadline "$2")
    shift 2
    until "$@"; do
        [ -z "$epid" ] || kill -0 "$epid" 2>/dev/null || editor_died "$desc"
        before "$limit" || return 1
        sleep 0.02
    done
}

# --- X server and window manager ----------------------------------------------------

# Big enough that fullscreen shows the 640x350 screen at 3x (1920x1050), with
# unequal margins so that a swapped or miscentred offset shows.
readonly xscreen=2002x1094

start_xvfb() {
    # The server picks a free display number itself and writes it once it
    # accepts connections, so parallel runs cannot take each other's.
    Xvfb -displayfd 3 -screen 0 "${xscreen}x24" -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xpid=$!
    wait_for "starting Xvfb" 10 xvfb_ready ||
        fail "Xvfb did not start within 10 s: $(tr '\n' ' ' <"$tmp/xvfb.log")"
    DISPLAY=:$(<"$tmp/display")
    export DISPLAY
}
xvfb_ready() {
    kill -0 "$xpid" 2>/dev/null || fail "Xvfb exited: $(tr '\n' ' ' <"$tmp/xvfb.log")"
    local number
    # read fails until the whole line is there.
    read -r number <"$tmp/display" 2>/dev/null && [[ $number =~ ^[0-9]+$ ]]
}

# Fullscreen is the window manager's business on X11: with none, SDL's request
# goes unanswered. Openbox with an empty configuration (no key bindings that
# could swallow the editor's keys) and a home of its own in $tmp.
start_wm() {
    mkdir -p "$tmp/wmhome"
    echo '<openbox_config xmlns="http://openbox.org/3.4/rc"/>' >"$tmp/wmhome/rc.xml"
    HOME=$tmp/wmhome XDG_CONFIG_HOME=$tmp/wmhome XDG_CACHE_HOME=$tmp/wmhome \
        openbox --sm-disable --config-file "$tmp/wmhome/rc.xml" \
        --startup "touch $tmp/wmhome/started" >"$tmp/wm.log" 2>&1 &
    wmpid=$!
    wait_for "starting openbox" 10 wm_ready ||
        fail "openbox did not start within 10 s: $(tr '\n' ' ' <"$tmp/wm.log")"
}
wm_ready() {
    kill -0 "$wmpid" 2>/dev/null || fail "openbox exited: $(tr '\n' ' ' <"$tmp/wm.log")"
    [ -e "$tmp/wmhome/started" ]
}
stop_wm() {
    kill -TERM "$wmpid"
    wait "$wmpid" || true
    wmpid=
}

# --- the editor -----------------------------------------------------------------------

# Starts the editor in $work, through the command given if any, and waits
# until its window is mapped and has the keyboard focus.
start_editor() {
    (cd "$work" && exec "$@" "$editor" >"$tmp/editor.out" 2>"$tmp/editor.err") &
    epid=$!
    win=
    wait_for "waiting for the window" 15 find_window ||
        fail "no window named spritedit appeared within 15 s"
    # Keys typed before the window has the focus would go nowhere.
    wait_for "waiting for the focus" 10 has_focus ||
        fail "the editor window did not get the keyboard focus within 10 s"
}
find_window() {
    win=$(bounded xdotool search --onlyvisible --pid "$epid" 2>/dev/null | head -n 1) || win=
    [ -n "$win" ]
}
has_focus() { [ "$(bounded xdotool getwindowfocus 2>/dev/null || true)" = "$win" ]; }

# Types at whatever has the focus (XTEST: synthetic events sent to a window
# are ignored by many programs), faster than xdotool's 12 ms a key.
keys() { bounded xdotool key --delay 2 "$@"; }
repeat() {
    local i
    for ((i = 0; i < $2; i++)); do printf '%s ' "$1"; done
}

# Waits for the editor to end by itself and fails unless its status is the
# one given (0 if none).
# Usage: expect_exit description [status]
expect_exit() {
    local want=${2:-0} status=0 pid=$epid
    # Not while the editor runs: here its end is what is awaited.
    epid=
    wait_for "$1" 10 not_running "$pid" || {
        epid=$pid
        fail "$1: editor still running after 10 s"
    }
    wait "$pid" || status=$?
    [ "$status" -eq "$want" ] ||
        fail "$1: exit status $status, want $want; stderr: $(tr '\n' ' ' <"$tmp/editor.err")"
}
not_running() { ! kill -0 "$1" 2>/dev/null; }

# --- the expected screen ------------------------------------------------------------

# The screen's geometry in 640x350 screen pixels. Grid lines lie at multiples
# of gridcell from 0 to gridend; objects 0-7 have frames in the left column,
# 8-15 in the right, framestep apart; labels sit above the swatches.
readonly screenwidth=640 screenheight=350
readonly gridcell=8 gridend=128
readonly framelefts=(150 170) frametop=1 framestep=20 objectsize=16
readonly labeltop=180 swatchtop=190 swatchbottom=205 swatchwidth=16
readonly linesleft=260 linetops=(30 50 60 80 100)
readonly palette=(000000 0000aa 00aa00 00aaaa aa0000 aa00aa aa5500 aaaaaa
    555555 5555ff 55ff55 55ffff ff5555 ff55ff ffff55 ffffff)

# The text is the only part not known exactly: the labels above the swatches
# and the instruction lines. As drawing commands, for ImageMagick's -draw.
textareas=
for ((i = 0; i < 16; i++)); do
    textareas+="rectangle $((swatchwidth * i + 4)),$labeltop $((swatchwidth * i + 11)),$((labeltop + 7)) "
done
for top in "${linetops[@]}"; do
    textareas+="rectangle $linesleft,$top $((screenwidth - 1)),$((top + 7)) "
done
convert -size ${screenwidth}x$screenheight xc:black +antialias -fill white -draw "$textareas" \
    -alpha off "$tmp/textmask.miff"

# Writes $tmp/model.rgb: the screen the editor should show, 8-bit RGB, with
# the text areas black.
# Usage: make_model cur cx cy paint, where paint is "obj:x:y:colour ..." (a
# later entry for the same pixel wins) and the cursor is at (cx, cy) of cur.
make_model() {
    local cur=$1 item key o x y c left top draw
    local -A pixel=()
    for item in $4; do pixel[${item%:*}]=${item##*:}; done
    # The cursor shows as the complement of the pixel under it.
    key=$cur:$2:$3
    pixel[$key]=$((15 - ${pixel[$key]:-0}))
    draw="fill white"
    for ((x = 0; x <= gridend; x += gridcell)); do
        draw+=" rectangle $x,0 $x,$gridend rectangle 0,$x $gridend,$x"
    done
    for ((o = 0; o < 16; o++)); do
        left=${framelefts[o / 8]} top=$((frametop + framestep * (o % 8)))
        draw+=" fill white rectangle $((left - 1)),$((top - 1)) $((left + objectsize)),$((top + objectsize))"
        draw+=" fill black rectangle $left,$top $((left + objectsize - 1)),$((top + objectsize - 1))"
    done
    for key in "${!pixel[@]}"; do
        o=${key%%:*} x=${key#*:} y=${key##*:} x=${x%:*} c=${pixel[$key]}
        left=${framelefts[o / 8]} top=$((frametop + framestep * (o % 8)))
        draw+=" fill #${palette[c]} point $((left + x)),$((top + y))"
        [ "$o" -ne "$cur" ] ||
            draw+=" rectangle $((gridcell * x + 1)),$((gridcell * y + 1)) $((gridcell * x + 7)),$((gridcell * y + 7))"
    done
    for ((c = 0; c < 16; c++)); do
        draw+=" fill #${palette[c]} rectangle $((swatchwidth * c)),$swatchtop $((swatchwidth * c + swatchwidth - 1)),$swatchbottom"
    done
    bounded convert -size ${screenwidth}x$screenheight xc:black +antialias -draw "$draw" \
        -alpha off -depth 8 "rgb:$tmp/model.rgb"
}

# Names what screen pixel (x, y) belongs to, for failure messages.
describe() {
    local x=$1 y=$2 o left top
    if ((x <= gridend && y <= gridend)); then
        if ((x % gridcell == 0 || y % gridcell == 0)); then
            echo "grid line"
        else
            echo "grid cell ($((x / gridcell)),$((y / gridcell)))"
        fi
        return
    fi
    for ((o = 0; o < 16; o++)); do
        left=${framelefts[o / 8]} top=$((frametop + framestep * (o % 8)))
        ((x >= left - 1 && x <= left + objectsize && y >= top - 1 && y <= top + objectsize)) || continue
        if ((x == left - 1 || x == left + objectsize || y == top - 1 || y == top + objectsize)); then
            echo "outline of object $o"
        else
            echo "pixel ($((x - left)),$((y - top))) of object $o"
        fi
        return
    done
    if ((y >= swatchtop && y <= swatchbottom && x < 16 * swatchwidth)); then
        echo "swatch $((x / swatchwidth))"
        return
    fi
    if ((y >= labeltop && y < labeltop + 8 && x < 16 * swatchwidth &&
        x % swatchwidth >= 4 && x % swatchwidth < 12)); then
        echo "label $((x / swatchwidth))"
        return
    fi
    for top in "${linetops[@]}"; do
        if ((x >= linesleft && y >= top && y < top + 8)); then
            echo "instruction line at y $top"
            return
        fi
    done
    echo "background"
}

# --- the window against the model ------------------------------------------------------

# Where the screen lies in a window of the given size: the largest whole scale
# that fits, centred. Sets scale, ox, oy, pw, ph.
layout() {
    local w=${1%x*} h=${1#*x}
    scale=$((w / screenwidth < h / screenheight ? w / screenwidth : h / screenheight))
    ((scale >= 1)) || scale=1
    pw=$((screenwidth * scale)) ph=$((screenheight * scale))
    ox=$(((w - pw) / 2)) oy=$(((h - ph) / 2))
}

# Sampling point k of scale within a screen pixel's square, as ImageMagick's
# sample:offset percentage: the middle of window pixel k, so rounding cannot
# pick its neighbour.
phase() {
    local thousandths=$((100000 * (2 * $1 + 1) / (2 * $2)))
    printf '%d.%03d' $((thousandths / 1000)) $((thousandths % 1000))
}

# The margins around the screen in a window of the given size, as crop
# geometries (none when the screen fills the window); after layout.
margins() {
    local w=${1%x*} h=${1#*x}
    ((oy == 0)) || echo "${w}x$oy+0+0" "${w}x$((h - oy - ph))+0+$((oy + ph))"
    ((ox == 0)) || echo "${ox}x$ph+0+$oy" "$((w - ox - pw))x$ph+$((ox + pw))+$oy"
}

# One screenshot, one ImageMagick run, findings in $tmp/screen.out. The run
# prints the window's size and each margin's largest value (black: 0). It
# reduces the screen to 640x350 once per window pixel of a screen pixel's
# square (phase files, all equal exactly when every square is one colour),
# writes the reduced screen with white turned black inside the text areas
# ($tmp/seen.rgb, to compare with the model), and prints each label's and
# instruction line's largest value and each label's pixel signature.
# Usage: check_screen windowsize
check_screen() {
    local size=$1 scale ox oy pw ph i j margin top status=0
    local args=("x:$win" -alpha off -depth 8 -format 'size %wx%h\n' -write info:-)
    layout "$size"
    for margin in $(margins "$size"); do
        args+=(\( +clone -crop "$margin" +repage -format 'margin %[max]\n' -write info:- +delete \))
    done
    args+=(-crop "${pw}x$ph+$ox+$oy" +repage)
    for ((j = 0; j < scale; j++)); do
        for ((i = 0; i < scale; i++)); do
            ((i + j > 0)) || continue
            args+=(\( -clone 0 -define "sample:offset=$(phase "$i" "$scale")x$(phase "$j" "$scale")"
                -sample "${screenwidth}x$screenheight!" -write "rgb:$tmp/phase$((scale * j + i)).rgb" +delete \))
        done
    done
    args+=(-define "sample:offset=$(phase 0 "$scale")x$(phase 0 "$scale")"
        -sample "${screenwidth}x$screenheight!" -write "rgb:$tmp/phase0.rgb"
        \( -clone 0 \( +clone -fill black -opaque white \) "$tmp/textmask.miff" -composite
        -write "rgb:$tmp/seen.rgb" +delete \)
        \( -clone 0 -crop "$((16 * swatchwidth))x8+0+$labeltop" +repage -crop "${swatchwidth}x8" +repage
        -format 'label %[max] %#\n' -write info:- +delete \))
    for top in "${linetops[@]}"; do
        args+=(\( -clone 0 -crop "$((screenwidth - linesleft))x8+$linesleft+$top" +repage
            -format "line %[max] $top\n" -write info:- +delete \))
    done
    args+=(null:)
    rm -f "$tmp"/phase*.rgb "$tmp/seen.rgb"
    bounded convert "${args[@]}" >"$tmp/screen.info" 2>"$tmp/convert.err" || status=$?
    judge_screen "$size" "$scale" "$ox" "$oy" "$status" >"$tmp/screen.out"
}

# Reads what check_screen left and prints the faults found; false if any.
judge_screen() {
    local size=$1 scale=$2 ox=$3 oy=$4 what max name k labels=0 bad=0
    local -A signatures=()
    while read -r what max name; do
        case $what in
        size)
            [ "$max" = "$size" ] || {
                echo "window is $max, want $size"
                return 1
            }
            ;;
        margin)
            [ "$max" = 0 ] || { echo "the margin around the screen is not all black"; bad=1; }
            ;;
        label)
            [ "$max" != 0 ] || { echo "label $labels above swatch $labels is blank"; bad=1; }
            [ -z "${signatures[$name]:-}" ] || { echo "labels ${signatures[$name]} and $labels look the same"; bad=1; }
            signatures[$name]=$labels
            labels=$((labels + 1))
            ;;
        line)
            [ "$max" != 0 ] || { echo "instruction line at y $name is blank"; bad=1; }
            ;;
        esac
    done <"$tmp/screen.info"
    if [ "$5" -ne 0 ] || [ "$labels" -ne 16 ]; then
        echo "screenshot failed: $(tr '\n' ' ' <"$tmp/convert.err")"
        return 1
    fi
    for ((k = 1; k < scale * scale; k++)); do
        cmp -s "$tmp/phase0.rgb" "$tmp/phase$k.rgb" && continue
        non_uniform "$scale" "$ox" "$oy" "$tmp/phase$k.rgb"
        bad=1
        break
    done
    if ! cmp -s "$tmp/seen.rgb" "$tmp/model.rgb"; then
        mismatches
        bad=1
    fi
    return "$bad"
}

# Prints the first screen pixel whose square in the window is not one colour.
non_uniform() {
    local scale=$1 ox=$2 oy=$3 offset p
    offset=$( (cmp "$tmp/phase0.rgb" "$4" || true) | sed -n 's/.*differ: [a-z]* \([0-9]*\),.*/\1/p')
    p=$(((offset - 1) / 3))
    echo "screen ($((p % screenwidth)),$((p / screenwidth))) is not one colour in the window's" \
        "${scale}x$scale square at ($((ox + scale * (p % screenwidth))),$((oy + scale * (p / screenwidth))))" \
        "($(describe $((p % screenwidth)) $((p / screenwidth))))"
}

# Prints the first five pixels where the reduced screen differs from the model.
mismatches() {
    local p count=0 x y what want
    for p in $(cmp -l "$tmp/seen.rgb" "$tmp/model.rgb" | awk '{ print int(($1 - 1) / 3) }' | uniq | head -n 6); do
        count=$((count + 1))
        if ((count > 5)); then
            echo "..."
            break
        fi
        x=$((p % screenwidth)) y=$((p / screenwidth)) what=$(describe "$x" "$y") want=$(rgb_at "$tmp/model.rgb" "$p")
        # Text is seen with its white turned black.
        [[ $what != label* && $what != instruction* ]] || want="000000 or ffffff"
        echo "screen ($x,$y): got $(rgb_at "$tmp/seen.rgb" "$p"), want $want ($what)"
    done
}
rgb_at() { od -An -tx1 -j $((3 * $2)) -N 3 "$1" | tr -d ' '; }

# Waits until the window, at the size given, shows the state given; the
# editor draws as keys come in, so a check may see an earlier state first.
# Usage: expect_screen description windowsize cur cx cy paint
expect_screen() {
    make_model "$3" "$4" "$5" "$6"
    wait_for "$1" 10 check_screen "$2" || {
        sed 's/^/  /' "$tmp/screen.out" >&2
        fail "$1: screen still wrong after 10 s: $(head -n 1 "$tmp/screen.out")"
    }
}

# --- OBJECTS.DAT ------------------------------------------------------------------

# Writes the file 16 empty objects make, with the given bytes changed (a later
# change of the same byte wins).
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

# --- the cases ------------------------------------------------------------------------

readonly windowed=1280x700 fullscreen=$xscreen
start_xvfb

say "no file: paint, save with Escape"
start_editor
expect_screen "fresh start" $windowed 0 0 0 ""

# Left, Up and Page Up at 0 must stay put, so the paint lands at (1,1) of object 0.
keys Prior Left Up Right Down space 4 Right space Next e space
first="0:1:1:1 0:2:1:4 1:2:1:14"
expect_screen "after painting" $windowed 1 2 1 "$first"

keys Escape
expect_exit "Escape"
# Row 1 of object 0 starts at 4+8*1=12; planes 3,2,1,0 of pixels 0-7 are bytes
# 12,14,16,18, bit 7 leftmost. Colour 1 at (1,1) is plane 0 bit 6: byte 18=40.
# Colour 4 at (2,1) is plane 2 bit 5: byte 14=20. Object 1 starts at 134, so
# colour 14 (planes 3,2,1) at its (2,1) is bytes 146,148,150=20.
firstbytes="14=20 18=40 146=20 148=20 150=20"
expected_file "$tmp/first.dat" "$firstbytes"
expect_file "after Escape" "$tmp/first.dat"

say "the file comes back: paint, end with SIGTERM"
start_editor
expect_screen "reopened" $windowed 0 0 0 "$first"

# Page Down and the arrows must stop at 15: this lands on (15,15) of object 15.
# shellcheck disable=SC2046
keys $(repeat Next 16) $(repeat Right 17) $(repeat Down 17) b space
second="$first 15:15:15:11"
expect_screen "after painting object 15" $windowed 15 15 15 "$second"

kill -TERM "$epid"
expect_exit "SIGTERM"
# Object 15 starts at 15*134=2010, its row 15 at 2010+4+8*15=2134. Pixel 15 is
# bit 0 of the second byte of each plane: colour 11 (planes 3,1,0) gives
# bytes 2135,2139,2141=01.
secondbytes="$firstbytes 2135=01 2139=01 2141=01"
expected_file "$tmp/second.dat" "$secondbytes"
expect_file "after SIGTERM" "$tmp/second.dat"

say "Ctrl-C from a terminal, as SIGINT, also saves"
# A background job here has SIGINT ignored; a terminal's editor would not.
start_editor env --default-signal=INT
keys 7 space
third="$second 0:0:0:7"
expect_screen "after painting with 7" $windowed 0 0 0 "$third"
kill -INT "$epid"
expect_exit "SIGINT"
# Colour 7 (planes 2,1,0) at (0,0) of object 0 is bit 7 of bytes 6, 8 and 10.
thirdbytes="$secondbytes 6=80 8=80 10=80"
expected_file "$tmp/third.dat" "$thirdbytes"
expect_file "after SIGINT" "$tmp/third.dat"

say "Alt+letters give one code each; a hangup saves"
# SIGHUP as a closing terminal sends it, whatever the shell running this
# test was started with (nohup would leave it ignored, and then unheeded).
start_editor env --default-signal=HUP
expect_screen "reopened after SIGINT" $windowed 0 0 0 "$third"
# Alt+D paints. Its key press gives 0,0x20; were the "d" text SDL sends after
# it not dropped, colour 13 would be chosen too, and the space bar would paint
# (1,2) with 13 instead of 12.
keys Down Down c alt+d Right space
expect_screen "after Alt+D" $windowed 0 1 2 "$third 0:0:2:12 0:1:2:12"
# Alt+B gives 0,0x30, colour 0; a "b" let through would make it 11.
keys alt+b space
fourth="$third 0:0:2:12 0:1:2:0"
expect_screen "after Alt+B" $windowed 0 1 2 "$fourth"
kill -HUP "$epid"
expect_exit "SIGHUP"
# Colour 12 (planes 3,2) at (0,2) of object 0: row 2 starts at 4+8*2=20, so
# bit 7 of bytes 20 and 22; (1,2) is back to 0.
fourthbytes="$thirdbytes 20=80 22=80"
expected_file "$tmp/fourth.dat" "$fourthbytes"
expect_file "after SIGHUP" "$tmp/fourth.dat"

say "fullscreen and back, under a window manager"
start_wm
start_editor
expect_screen "reopened under openbox" $windowed 0 0 0 "$fourth"
keys F11
expect_screen "after F11" $fullscreen 0 0 0 "$fourth"
keys Next 9 space
fifth="$fourth 1:0:0:9"
expect_screen "painting in fullscreen" $fullscreen 1 0 0 "$fifth"
keys alt+Return
expect_screen "after Alt+Enter" $windowed 1 0 0 "$fifth"
keys Down a space
fifth+=" 1:0:1:10"
expect_screen "painting after fullscreen" $windowed 1 0 1 "$fifth"
keys F11
expect_screen "after F11 again" $fullscreen 1 0 1 "$fifth"
keys F11
expect_screen "after F11 back" $windowed 1 0 1 "$fifth"
keys Escape
expect_exit "Escape after fullscreen"
stop_wm
# Object 1 starts at 134. Colour 9 (planes 3,0) at (0,0): bit 7 of bytes
# 138 and 144. Colour 10 (planes 3,1) at (0,1): bit 7 of bytes 146 and 150,
# which already hold bit 5 of (2,1), colour 14.
fifthbytes="$fourthbytes 138=80 144=80 146=a0 150=a0"
expected_file "$tmp/fifth.dat" "$fifthbytes"
expect_file "after fullscreen" "$tmp/fifth.dat"

say ok
