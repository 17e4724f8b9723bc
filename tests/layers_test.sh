#!/bin/bash
# The layers' arrows hold: the include check passes on this tree and refuses
# each planted upward include in a scratch copy, and a call upward planted in
# a file no test uses fails the folder's whole-archive link.
# Usage: layers_test.sh SOURCE_DIR
set -euo pipefail
source=$1
check=$source/tests/checkincludes.sh
tmp=$(mktemp -d /tmp/spritedit_layers.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "layers: FAIL: $*" >&2
    failures=$((failures + 1))
}

timeout 20 "$check" "$source" >"$tmp/out" 2>&1 || fail "the tree itself: $(cat "$tmp/out")"

copytree() {
    rm -rf "$tmp/tree"
    mkdir "$tmp/tree"
    tar -C "$source" --exclude='build*' --exclude=node_modules --exclude=.git -cf - . |
        tar -C "$tmp/tree" -xf -
}

# Each plant: the file it goes into, the line, and what the message must name.
plants=(
    "platform reaching the editor|platform/keyread.cpp|#include \"editor/editor.h\""
    "platform reaching the screen, in brackets|platform/palette.h|#include <screen/screen.h>"
    "screen reaching the object file|screen/screen.cpp|#include \"objfile/objfile.h\""
    "the object file reaching the editor|objfile/savefile.h|#include \"editor/editor.h\""
    "spritetool reaching the editor|tools/sheet.cpp|#include \"editor/editor.h\""
    "spritetool reaching the screen|tools/options.cpp|#include \"screen/screen.h\""
    "the sheet library reaching spritetool's PNG part|tools/layouts.cpp|#include \"tools/pngio.h\""
    "the sheet library's header reaching the terminal part|tools/objects.h|#include \"tools/terminal.h\""
    "the page reaching spritetool's PNG part|web/webmain.cpp|#include \"tools/pngio.h\""
    "the icon maker reaching the screen|desktop/makeicon.cpp|#include \"screen/screen.h\""
    "a bare name dodging the folder rule|platform/font.cpp|#include \"graphics.h\""
)
copytree
for plant in "${plants[@]}"; do
    IFS='|' read -r name file line <<<"$plant"
    cp "$tmp/tree/$file" "$tmp/saved"
    # After the file's first line, so the planted line's number is 2.
    sed -i "1a $line" "$tmp/tree/$file"
    if timeout 20 "$check" "$tmp/tree" >"$tmp/out" 2>&1; then
        fail "$name: the check passed"
    elif ! grep -q "^$file:2: " "$tmp/out"; then
        fail "$name: the message does not name $file:2: $(cat "$tmp/out")"
    elif [ "$(grep -c ': includes ' "$tmp/out")" -ne 1 ]; then
        fail "$name: more than the planted include refused: $(cat "$tmp/out")"
    fi
    cp "$tmp/saved" "$tmp/tree/$file"
done

# A call upward with no include at all, in a file no platform test calls: only
# the link of every platform object can catch it.
cat >>"$tmp/tree/platform/palette.cpp" <<'EOF'
int spritedit();
int plantedupwardcall() {
    return spritedit();
}
EOF
timeout 30 cmake -S "$tmp/tree" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Debug -DSPRITEDIT_TESTS=ON >"$tmp/configure" 2>&1 ||
    fail "configure of the scratch copy: $(tail -n 5 "$tmp/configure")"
if timeout 90 cmake --build "$tmp/build" -j2 --target linkalone_platform >"$tmp/link" 2>&1; then
    fail "the platform link took a call to the editor"
elif ! grep -q "undefined reference to .spritedit()" "$tmp/link"; then
    fail "the platform link failed, but not on the planted call: $(tail -n 5 "$tmp/link")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "layers: ok: ${#plants[@]} planted includes and a planted call refused"
