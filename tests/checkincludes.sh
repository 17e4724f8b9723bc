#!/bin/sh
# The layers' arrows as a check: every #include of a header of ours must name
# a header of the including file's own folder or of a folder below it. The
# compiler sees the whole tree, so without this an upward include compiles.
# Usage: checkincludes.sh [SOURCE_DIR]  (default: the tree this script is in)
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root"

# What each folder may include besides itself: folders, or single headers.
# The browser page takes only the PNG-free part of spritetool.
allowed() {
    case $1 in
    platform) echo "" ;;
    screen) echo "platform" ;;
    objfile) echo "screen platform" ;;
    editor) echo "objfile screen platform" ;;
    tools) echo "objfile platform" ;;
    web) echo "editor objfile platform tools/sheet.h tools/objects.h tools/image.h" ;;
    desktop) echo "platform" ;;
    *) return 1 ;;
    esac
}

ours="platform screen objfile editor tools web desktop"

# Whether header (a path like editor/editor.h) is in folder's allowed list.
permits() {
    folder=$1
    header=$2
    [ "${header%%/*}" = "$folder" ] && return 0
    for entry in $(allowed "$folder"); do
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
            if ! permits "$folder" "$header"; then
                echo "$file:$line: includes $header, but $folder may include only: $(allowed "$folder" | sed 's/^$/nothing of ours/')" >&2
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
