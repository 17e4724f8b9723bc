#!/bin/bash
# Runs the real editor in a private Xvfb, types at it with xdotool, checks
# every pixel of its window and the bytes of the OBJECTS.DAT it writes.
# Usage: end_to_end.sh /path/to/spritedit
#
# The cases at the bottom are built from xharness.sh's start_editor, keys,
# expect_exit and expect_saved, and expect_screen above them. Every wait is
# bounded, so a hang fails within seconds.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=xharness.sh
. "$(dirname "${BASH_SOURCE[0]}")/xharness.sh" end_to_end

[ $# -eq 1 ] || fail "usage: end_to_end.sh /path/to/spritedit"
editor=$(executable "$1")
start_harness openbox convert od cmp
work=$tmp/work
mkdir "$work"

# Big enough that fullscreen shows the 640x350 screen at 3x (1920x1050), with
# unequal margins so that a swapped or miscentred offset shows.
readonly xscreen=2002x1094

# A key's name as many times as given, for keys.
repeat() {
    local i
    for ((i = 0; i < $2; i++)); do printf '%s ' "$1"; done
}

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
bounded convert -size ${screenwidth}x$screenheight xc:black +antialias -fill white -draw "$textareas" \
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

# --- the cases ------------------------------------------------------------------------

readonly windowed=1280x700 fullscreen=$xscreen
start_xvfb $xscreen

say "no file: paint, save with Escape"
start_editor "$editor"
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
expect_saved "after Escape" "$firstbytes"

say "the file comes back: paint, end with SIGTERM"
start_editor "$editor"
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
expect_saved "after SIGTERM" "$secondbytes"

say "Ctrl-C from a terminal, as SIGINT, also saves"
# A background job here has SIGINT ignored; a terminal's editor would not.
start_editor env --default-signal=INT "$editor"
keys 7 space
third="$second 0:0:0:7"
expect_screen "after painting with 7" $windowed 0 0 0 "$third"
kill -INT "$epid"
expect_exit "SIGINT"
# Colour 7 (planes 2,1,0) at (0,0) of object 0 is bit 7 of bytes 6, 8 and 10.
thirdbytes="$secondbytes 6=80 8=80 10=80"
expect_saved "after SIGINT" "$thirdbytes"

say "Alt+letters give one code each; a hangup saves"
# SIGHUP as a closing terminal sends it, whatever the shell running this
# test was started with (nohup would leave it ignored, and then unheeded).
start_editor env --default-signal=HUP "$editor"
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
expect_saved "after SIGHUP" "$fourthbytes"

say "fullscreen and back, under a window manager"
start_wm
start_editor "$editor"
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
stop_process wmpid
# Object 1 starts at 134. Colour 9 (planes 3,0) at (0,0): bit 7 of bytes
# 138 and 144. Colour 10 (planes 3,1) at (0,1): bit 7 of bytes 146 and 150,
# which already hold bit 5 of (2,1), colour 14.
fifthbytes="$fourthbytes 138=80 144=80 146=a0 150=a0"
expect_saved "after fullscreen" "$fifthbytes"

say ok
