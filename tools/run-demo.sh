#!/bin/sh
# Builds the Postrider and the catalogue server, prepares a demonstration
# program folder and runs the program against the server on this machine.
# Arguments are passed on to the program, e.g.:  tools/run-demo.sh --splash-seconds 0
# With --first-run as the first argument the program starts in an empty
# folder instead (build/demo-firstrun, emptied each time), as a new user's
# first start: the welcome window, then the downloads from the server.
# Works on a desktop session and under xvfb-run.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

FIRST_RUN=""
if [ "$1" = "--first-run" ]; then
    FIRST_RUN=1
    shift
fi

sh tools/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j2 --target korpost korpost-catserver

SERVER="$ROOT/build/tools/catserver/korpost-catserver"
APPDIR="$ROOT/build/demo-appdir"
PREPARE="--prepare-appdir"
if [ -n "$FIRST_RUN" ]; then
    APPDIR="$ROOT/build/demo-firstrun"
    rm -rf "$APPDIR"
    mkdir -p "$APPDIR"
    PREPARE=""
fi
PORTFILE="$ROOT/build/demo-server.port"
LOG="$ROOT/build/demo-server.log"
SERVER_PID=""

stop_server() {
    if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    SERVER_PID=""
}
trap stop_server EXIT
trap 'stop_server; exit 130' INT TERM

# Starts the server on the given port; succeeds once it listens (the port
# file appears after the program folder has been prepared).
start_server() {
    rm -f "$PORTFILE"
    "$SERVER" --root "$ROOT/tools/demo/catalogue" --port "$1" --port-file "$PORTFILE" \
        --inbox "$ROOT/build/demo-inbox" --record "$ROOT/build/demo-received.jsonl" \
        ${PREPARE:+$PREPARE "$APPDIR"} >"$LOG" 2>&1 &
    SERVER_PID=$!
    tries=0
    while [ ! -s "$PORTFILE" ]; do
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            wait "$SERVER_PID" 2>/dev/null || true
            SERVER_PID=""
            return 1
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            stop_server
            return 1
        fi
        sleep 0.1
    done
    return 0
}

if ! start_server 8765; then
    echo "run-demo: port 8765 is taken; using a free port instead" >&2
    if ! start_server 0; then
        echo "run-demo: the catalogue server did not start:" >&2
        cat "$LOG" >&2
        exit 1
    fi
fi
PORT=$(cat "$PORTFILE")
echo "run-demo: catalogue server at http://127.0.0.1:$PORT (log: $LOG)"

if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ -z "$QT_QPA_PLATFORM" ]; then
    echo "run-demo: no display found; run it as: xvfb-run -a tools/run-demo.sh" >&2
fi

status=0
(cd "$APPDIR" && "$ROOT/build/app/korpost" --server "http://127.0.0.1:$PORT" "$@") || status=$?
stop_server
exit $status
