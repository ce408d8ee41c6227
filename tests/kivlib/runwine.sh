#!/bin/sh
# Runs a Windows program of the kiv32 build under Wine on a private X server.
#   runwine.sh <prefix> <dll overrides> <program.exe> [arguments...]
prefix="$1"
overrides="$2"
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${overrides:+;$overrides}"
# Start the server detached from our output, so the test ends with the program.
/usr/lib/wine/wineserver -p3 </dev/null >/dev/null 2>&1
exec xvfb-run -a -s "-screen 0 1280x1024x24" /usr/lib/wine/wine64 "$@"
