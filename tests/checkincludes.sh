#!/bin/sh
# The layers' arrows as a check: every #include of a header of ours must name
# a header of the including file's own folder or of a folder below it. The
# compiler sees the whole tree, so without this an upward include compiles.
# Usage: checkincludes.sh [SOURCE_DIR]  (default: the tree this script is in)
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root"

# spritetool's PNG-free part, the sheet library, which the browser page links
# too: a layer of its own below the rest of tools/.
sheetpart="tools/image.h tools/layouts.h tools/objectedits.h tools/objects.h tools/sheet.h"

# What each layer may include besides its own folder: folders, or headers.
allowed() {
    case $1 in
    platform) echo "" ;;
    screen) echo "platform" ;;
    objfile) echo "screen platform" ;;
    editor) echo "objfile screen platform" ;;
    sheet) echo "$sheetpart objfile platform" ;;
    tools) echo "objfile platform" ;;
    # The page's history panel restores as spritetool does, with its PNG-free
    # history and file parts.
    web) echo "$sheetpart tools/files.h tools/historycommands.h editor objfile platform" ;;
    desktop) echo "platform" ;;
    *) return 1 ;;
    esac
}

# The layer a file belongs to: its folder, or the sheet library.
layerof() {
    local header
    for header in $sheetpart; do
        [ "${1%.*}" = "${header%.*}" ] && echo sheet && return
    done
    echo "${1%%/*}"
}

ours="platform screen objfile editor tools web desktop"

# Whether header (a path like editor/editor.h) is one layer may include. A
# layer's own folder is its own, except that the sheet library's is not all
# of tools/.
permits() {
    layer=$1
    header=$2
    [ "$layer" != sheet ] && [ "${header%%/*}" = "$layer" ] && return 0
    for entry in $(allowed "$layer"); do
        [ "$entry" = "$header" ] || [ "$entry" = "${header%%/*}" ] && return 0
    done
    return 1
}

faults=0
for folder in $ours; do
    [ -d "$folder" ] || continue
    for file in $(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) | sort); do
        # Quoted and bracketed includes alike; version.h is generated, of no folder.
        grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" |
            sed -n 's/^\([0-9]*\):[^"<]*["<]\([^">]*\)[">].*/\1 \2/p' >"${TMPDIR:-/tmp}/checkincludes.$$"
        while read -r line header; do
            case $header in
            version.h) continue ;;
            */*) ;;
            *.h) # a bare name of ours would dodge the check; C++ headers have no .h
                if [ -f "$folder/$header" ]; then
                    echo "$file:$line: includes \"$header\" without its folder" >&2
                    faults=$((faults + 1))
                fi
                continue ;;
            *) continue ;;
            esac
            top=${header%%/*}
            case " $ours " in *" $top "*) ;; *) continue ;; esac
            layer=$(layerof "$file")
            if ! permits "$layer" "$header"; then
                echo "$file:$line: includes $header, but $layer may include only: $(allowed "$layer" | sed 's/^$/nothing of ours/')" >&2
                faults=$((faults + 1))
            fi
        done <"${TMPDIR:-/tmp}/checkincludes.$$"
        rm -f "${TMPDIR:-/tmp}/checkincludes.$$"
    done
done
if [ "$faults" -gt 0 ]; then
    echo "checkincludes: $faults include(s) against the layers" >&2
    exit 1
fi
echo "checkincludes: ok"
