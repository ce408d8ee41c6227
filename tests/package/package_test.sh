#!/bin/sh
# Builds the Debian package from a finished build, unpacks it into a scratch
# root with dpkg -x and checks it as an installed program: its control fields,
# the files where Debian keeps them, the desktop entry, the software-centre
# description and the manual pages; then runs the unpacked programs with no
# display, from a folder of someone's own files, with a scratch home.
# usage: package_test.sh <build folder> <cpack> <version> <kiv32 built: 1 or 0>
set -eu
BUILD=$1
CPACK=$2
VERSION=$3
WITH_KIV32=$4
APP_ID=example.korvane.Postrider

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/korpost-package.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- The package -------------------------------------------------------------
started=$(date +%s)
if ! (cd "$BUILD" && "$CPACK" -G DEB -B "$SCRATCH/out") >"$SCRATCH/cpack.log" 2>&1; then
    cat "$SCRATCH/cpack.log" >&2
    echo "FAIL: cpack did not build the package" >&2
    exit 1
fi
set -- "$SCRATCH"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    ls -l "$SCRATCH/out" >&2
    echo "FAIL: expected one .deb" >&2
    exit 1
fi
DEB=$1
echo "built $(basename "$DEB") ($(du -k "$DEB" | cut -f1) kB) in $(($(date +%s) - started)) s"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = korpost ] || fail "Package is \"$(field Package)\""
case "$(field Version)" in
"$VERSION"-*) ;;
*) fail "Version \"$(field Version)\" is not the build's $VERSION" ;;
esac
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is \"$(field Architecture)\""
echo "$(field Maintainer)" | grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+>$' || fail "Maintainer is \"$(field Maintainer)\""
[ "$(field Section)" = net ] || fail "Section is \"$(field Section)\""
depends=$(field Depends)
echo "Depends: $depends"
# What dpkg-shlibdeps found in the programs, and what they load at run time.
for dep in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6webenginecore6 libqt6webenginewidgets6 \
    libqt6webenginecore6-bin qt6-qpa-plugins libqt6sql6 libqt6sql6-sqlite libsqlite3-0 qt6-webengine-abi; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$dep" || fail "Depends lacks $dep"
done

ROOT=$SCRATCH/root
dpkg -x "$DEB" "$ROOT"
USR=$ROOT/usr

outside=$(cd "$ROOT" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in bin/korpost bin/korpost-catserver libexec/korpost/korpost-window \
    share/korpost/catalogue/wizdata.kvx share/korpost/catalogue/englist.dat share/korpost/catalogue/mansub.dat \
    share/korpost/catalogue/indexnow.kvx share/korpost/catalogue/demo-site.sav share/korpost/catalogue/site/sitemap.xml \
    share/applications/$APP_ID.desktop share/metainfo/$APP_ID.metainfo.xml \
    share/icons/hicolor/scalable/apps/$APP_ID.svg \
    share/man/man1/korpost.1.gz share/man/man1/korpost-catserver.1.gz; do
    [ -f "$USR/$f" ] || fail "missing /usr/$f"
done
ls "$USR"/share/korpost/catalogue/engs/*.edt >/dev/null 2>&1 || fail "the sample catalogue has no engine scripts"
for p in bin/korpost bin/korpost-catserver libexec/korpost/korpost-window; do
    [ -x "$USR/$p" ] || fail "/usr/$p is not executable"
    # Installed programs find their libraries where the system keeps them.
    if readelf -d "$USR/$p" | grep -Eq 'R(UN)?PATH'; then
        fail "/usr/$p carries a library path: $(readelf -d "$USR/$p" | grep -E 'R(UN)?PATH')"
    fi
    if file -b "$USR/$p" | grep -q 'not stripped'; then
        fail "/usr/$p is not stripped"
    fi
done
# The command-line program never loads the browser engine.
if readelf -d "$USR/bin/korpost" | grep -q 'WebEngine'; then
    fail "/usr/bin/korpost needs the browser engine's libraries"
fi
if [ "$WITH_KIV32" = 1 ]; then
    for arch in x86_64 i686; do
        for f in kiv32.dll libkiv32.dll.a kiv32.h; do
            [ -f "$USR/share/korpost/kiv32/$arch/$f" ] || fail "missing /usr/share/korpost/kiv32/$arch/$f"
        done
    done
    file -b "$USR/share/korpost/kiv32/x86_64/kiv32.dll" | grep -q 'PE32+.*x86-64' || fail "x86_64/kiv32.dll is not a 64-bit DLL"
    file -b "$USR/share/korpost/kiv32/i686/kiv32.dll" | grep -q 'PE32 .*Intel 80386' || fail "i686/kiv32.dll is not a 32-bit DLL"
fi
# Windows files are not libraries of this system.
windows_in_lib=$(find "$USR" -path "$USR/share" -prune -o \( -name '*.dll' -o -name '*.dll.a' \) -print)
[ -z "$windows_in_lib" ] || fail "Windows files outside /usr/share/korpost: $windows_in_lib"

# --- Desktop entry, description, icon and manual pages -----------------------
DESKTOP=$USR/share/applications/$APP_ID.desktop
desktop-file-validate "$DESKTOP" || fail "desktop-file-validate"
grep -Eq '^Categories=(.*;)?Network;' "$DESKTOP" || fail "the desktop entry is not in the Network category"
grep -q '^Exec=korpost$' "$DESKTOP" || fail "the desktop entry does not start korpost"
icon=$(sed -n 's/^Icon=//p' "$DESKTOP")
[ -f "$USR/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon \"$icon\" is not installed"
# validate-tree also checks that the description's launchable entry is installed.
appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli validate-tree"
grep -q "<release version=\"$VERSION\"" "$USR/share/metainfo/$APP_ID.metainfo.xml" ||
    fail "the description's release is not $VERSION"
for page in korpost korpost-catserver; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$USR/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || fail "man $page did not render"
    [ -z "$warnings" ] || fail "man $page: $warnings"
done

# --- The programs, run from the unpacked root --------------------------------
HERE=$SCRATCH/somewhere
mkdir -p "$HERE" "$SCRATCH/home"
echo "someone's own notes" >"$HERE/notes.txt"
run() {
    (cd "$HERE" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$SCRATCH/home" \
        XDG_DATA_HOME="$SCRATCH/xdg" XDG_CONFIG_HOME="$SCRATCH/home/.config" "$@")
}
expect() { # expect <what> <exit status> <file with the output> <text the output holds>
    if [ "$2" -ne 0 ]; then
        fail "$1: exit status $2"
        sed 's/^/    /' "$3" "$3.err" >&2
    elif ! grep -qF -- "$4" "$3"; then
        fail "$1: no \"$4\" in its output"
        sed 's/^/    /' "$3" "$3.err" >&2
    fi
}

status=0
run "$USR/bin/korpost" --version >"$SCRATCH/version" 2>"$SCRATCH/version.err" || status=$?
expect "korpost --version" $status "$SCRATCH/version" "$VERSION"
status=0
run "$USR/bin/korpost" --help >"$SCRATCH/help" 2>"$SCRATCH/help.err" || status=$?
expect "korpost --help" $status "$SCRATCH/help" "--data-dir"
status=0
run "$USR/bin/korpost-catserver" --help >"$SCRATCH/cshelp" 2>"$SCRATCH/cshelp.err" || status=$?
expect "korpost-catserver --help" $status "$SCRATCH/cshelp" "--root"

# A program folder made from the installed sample catalogue, then a dry run on
# it: once named with --data-dir, once found as the user's program folder in
# the XDG data folder because the current folder holds someone's own files.
site="--submitter Ann --email ann@example.com --title Roses --url http://garden.example/ --category Shopping
--state Kent --country Spain --description Roses --keyword a --keyword b --keyword c --keyword d
--indexnow-key roses-1234567890"
for where in "$SCRATCH/demo-folder" "$SCRATCH/xdg/korpost"; do
    status=0
    run "$USR/bin/korpost-catserver" --root "$USR/share/korpost/catalogue" --prepare-appdir "$where" \
        --prepare-only >"$SCRATCH/prepare" 2>"$SCRATCH/prepare.err" || status=$?
    expect "korpost-catserver --prepare-appdir $where" $status "$SCRATCH/prepare" "prepared program folder"
done
scripts=$(ls "$SCRATCH"/demo-folder/data/*.edt | wc -l)
for dataDir in "--data-dir $SCRATCH/demo-folder" ""; do
    status=0
    # shellcheck disable=SC2086 # the words of $dataDir and $site are separate arguments
    run "$USR/bin/korpost" --batch $dataDir --all --dry-run --no-refresh $site \
        >"$SCRATCH/dry" 2>"$SCRATCH/dry.err" || status=$?
    expect "korpost --batch ${dataDir:-(program folder from the XDG data folder)} --dry-run" $status \
        "$SCRATCH/dry" "http://127.0.0.1"
    requests=$(grep -Ec '^(GET|POST) ' "$SCRATCH/dry" || true)
    # Every engine script, and the catalogue's one IndexNow endpoint.
    [ "$requests" -eq "$((scripts + 1))" ] || fail "the dry run shows $requests requests for $scripts engine scripts and one IndexNow endpoint"
done
[ "$(ls -A "$HERE")" = notes.txt ] || fail "the runs left files in the current folder: $(ls -A "$HERE")"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "package ok"
