#!/bin/sh
# Installs what is missing, builds everything (korpost, the catalogue server,
# kiv32 for x86_64 and i686) and runs every test. Exit status: 0 when all pass.
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j2
cd "$BUILD"
# Benchmarks are run by hand (see README), not as tests.
ctest --output-on-failure -j2 -LE benchmark "$@"
