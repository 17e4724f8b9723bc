#!/bin/bash
# Builds the Debian package from a build directory into a scratch directory
# and checks what it holds: exactly the files an install needs, dependencies
# found from the programs' libraries, icons of the sizes their folders say,
# a desktop entry, a MIME type and AppStream metadata that their validators
# accept, gzipped man pages whose NAME lines whatis can index, a
# machine-readable copyright file, and no error from lintian.
# Usage: package.sh BUILD_DIR VERSION
set -euo pipefail

fail() {
    echo "package: FAIL: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: package.sh BUILD_DIR VERSION"
build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps appstreamcli desktop-file-validate lexgrog od \
    lintian xmllint update-mime-database xdg-mime; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

tmp=$(mktemp -d /tmp/spritedit_package.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    fail "cpack: $(tail -n 5 "$tmp/cpack.log")"
deb=$tmp/out/spritedit_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(cd "$tmp/out" && echo *.deb)"

# --- what it installs -------------------------------------------------------

sizes="16 22 24 32 48 64 128 256"
{
    echo ./usr/bin/spritedit
    echo ./usr/bin/spritetool
    echo ./usr/share/applications/spritedit.desktop
    for size in $sizes; do
        echo "./usr/share/icons/hicolor/${size}x$size/apps/spritedit.png"
    done
    echo ./usr/share/doc/spritedit/changelog.gz
    echo ./usr/share/doc/spritedit/copyright
    echo ./usr/share/man/man1/spritedit.1.gz
    echo ./usr/share/man/man1/spritetool.1.gz
    echo ./usr/share/metainfo/io.github.spritedit.spritedit.metainfo.xml
    echo ./usr/share/mime/packages/spritedit.xml
} | sort >"$tmp/expected"
# Regular files only, each "mode path"; directories come with them.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | sort -k2 >"$tmp/listing"
cut -d' ' -f2 "$tmp/listing" >"$tmp/files"
diff -u "$tmp/expected" "$tmp/files" >"$tmp/diff" || fail "files differ from the expected: $(cat "$tmp/diff")"
for program in spritedit spritetool; do
    grep -qx -- "-rwxr-xr-x ./usr/bin/$program" "$tmp/listing" || fail "$program is not mode 755"
done
if grep -v /usr/bin/ "$tmp/listing" | grep -qv '^-rw-r--r-- '; then
    fail "a data file is not mode 644: $(grep -v /usr/bin/ "$tmp/listing" | grep -v '^-rw-r--r-- ')"
fi

# --- its control fields ------------------------------------------------------

[ "$(dpkg-deb -f "$deb" Package)" = spritedit ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
# dpkg-shlibdeps writes each library's package with a minimum version.
for library in libc6 libsdl2-2.0-0 libpng16-16 libstdc++6; do
    echo ", $depends," | grep -q ", $library (>= [^)]*)," || fail "Depends lacks $library: $depends"
done

# --- its files, as installed ---------------------------------------------------

root=$tmp/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in $sizes; do
    png=$share/icons/hicolor/${size}x$size/apps/spritedit.png
    [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 "x" $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$dims" = "${size}x$size" ] || fail "the ${size}x$size icon is $dims"
done

entry=$share/applications/spritedit.desktop
desktop-file-validate "$entry" >"$tmp/dfv" 2>&1 || fail "desktop-file-validate: $(cat "$tmp/dfv")"
grep -qx 'Exec=spritedit --dialogs %f' "$entry" || fail "the entry does not start spritedit --dialogs %f"
grep -qx 'MimeType=application/x-spritedit-objects;' "$entry" || fail "the entry does not open the objects type"
grep -qx 'Icon=spritedit' "$entry" || fail "the entry does not use the spritedit icon"
grep -qx 'StartupWMClass=spritedit' "$entry" || fail "the entry does not name the window's class"

metainfo=$share/metainfo/io.github.spritedit.spritedit.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$tmp/asv" 2>&1 ||
    fail "appstreamcli validate: $(cat "$tmp/asv")"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
grep -q '<launchable type="desktop-id">spritedit.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch spritedit.desktop"

# whatis drops characters outside ASCII from the NAME line.
for page in spritedit spritetool; do
    gzip -t "$share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzipped"
    whatis=$(lexgrog "$share/man/man1/$page.1.gz") || fail "lexgrog finds no NAME line in $page.1"
    echo "$whatis" | LC_ALL=C grep -q '[^ -~]' && fail "$page.1's whatis line is not plain ASCII: $whatis"
    echo "$whatis" | grep -q "\"$page - ..*\"" || fail "$page.1's whatis line has no description: $whatis"
done
lexgrog "$share/man/man1/spritedit.1.gz" | grep -q '16x16' || fail "spritedit.1's NAME line lost its 16x16"

# --- its MIME type, installed into a scratch prefix ---------------------------

mimexml=$share/mime/packages/spritedit.xml
xmllint --noout "$mimexml" 2>"$tmp/xmllint" || fail "xmllint: $(cat "$tmp/xmllint")"
prefix=$tmp/prefix
mkdir -p "$prefix/share/mime/packages" "$prefix/home" "$tmp/named"
cp "$mimexml" "$prefix/share/mime/packages/"
update-mime-database "$prefix/share/mime" >"$tmp/umd" 2>&1 || fail "update-mime-database: $(cat "$tmp/umd")"
grep -qx 'application/x-spritedit-objects' "$prefix/share/mime/types" ||
    fail "update-mime-database did not register the type: $(cat "$prefix/share/mime/types")"
# Each name and whether it is the editor's file; contents do not matter.
mimecases=(
    "OBJECTS.DAT yes" "objects.dat yes" "Objects.Dat yes"
    "hero.dat no" "OBJECTS.DAT.bak no" ".OBJECTS.DAT.lock no" "MYOBJECTS.DAT no"
)
for mimecase in "${mimecases[@]}"; do
    read -r name ours <<<"$mimecase"
    head -c 2144 /dev/zero >"$tmp/named/$name"
    # Only the scratch prefix and the system's types: not the user's own.
    type=$(HOME=$prefix/home XDG_DATA_HOME=$prefix/home XDG_DATA_DIRS="$prefix/share:/usr/share" \
        XDG_CURRENT_DESKTOP= xdg-mime query filetype "$tmp/named/$name" 2>&1) || true
    if [ "$ours" = yes ]; then
        [ "$type" = application/x-spritedit-objects ] || fail "xdg-mime says $name is $type"
    else
        [ "$type" != application/x-spritedit-objects ] || fail "xdg-mime takes $name for the editor's file"
    fi
done

# --- its licence, and lintian ----------------------------------------------------

copyright=$share/doc/spritedit/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no Expat (MIT) licence"
# Errors fail; warnings are listed (each has a reason in the README).
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
grep -q '^E: ' "$tmp/lintian" && fail "lintian: $(grep '^E: ' "$tmp/lintian")"
grep '^W: ' "$tmp/lintian" | sed 's/^/package: lintian /' || true

"$root/usr/bin/spritetool" --help >/dev/null || fail "the packaged spritetool does not run"
echo "package: ok: $(basename "$deb"), Depends: $depends"
