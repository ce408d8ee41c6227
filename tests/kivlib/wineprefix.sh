#!/bin/sh
# Makes a fresh Wine prefix for the kiv32 tests and records which system
# version Wine reports to each test program (by the program's file name).
#   wineprefix.sh <prefix> [<program.exe>=<version> ...]
set -e
prefix="$1"
shift
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
xvfb-run -a "$wine" wineboot --init >/dev/null 2>&1
for setting in "$@"; do
    program="${setting%%=*}"
    version="${setting#*=}"
    "$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$program" /v Version /d "$version" /f >/dev/null 2>&1
done
/usr/lib/wine/wineserver -w
test -f "$prefix/user.reg"
grep -q "AppDefaults" "$prefix/user.reg" || [ $# -eq 0 ]
