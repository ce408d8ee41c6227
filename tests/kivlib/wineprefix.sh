#!/bin/sh
# Makes the Wine prefix for the kiv32 tests and records which system version
# Wine reports to each test program (by the program's file name). Making a
# prefix boots a whole Wine system, so one this script made before with the
# same settings, the same Wine and the same script is kept.
#   wineprefix.sh <prefix> [<program.exe>=<version> ...]
set -e
prefix="$1"
shift
wine=/usr/lib/wine/wine64
stamp="$prefix/korpost-prefix.stamp"
wanted=$({ "$wine" --version; cat "$0"; printf '%s\n' "$@"; } | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/user.reg" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$wanted" ]; then
    exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a "$wine" wineboot --init >/dev/null 2>&1
for setting in "$@"; do
    program="${setting%%=*}"
    version="${setting#*=}"
    "$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$program" /v Version /d "$version" /f >/dev/null 2>&1
done
/usr/lib/wine/wineserver -w
test -f "$prefix/user.reg"
grep -q "AppDefaults" "$prefix/user.reg" || [ $# -eq 0 ]
# Written last: a prefix left half made by a failed run is made again.
echo "$wanted" >"$stamp"
