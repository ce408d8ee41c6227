#!/bin/sh
# Builds the Debian package of korpost (the programs, the sample catalogue,
# the kiv32 DLLs, the desktop entry and the manual pages) in build/ and
# prints where it is. Install it with:  apt install ./build/korpost_*.deb
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
sh tools/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j2
(cd "$BUILD" && cpack -G DEB)
ls "$BUILD"/korpost_*.deb
