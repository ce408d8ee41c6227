#!/bin/sh
# Installs what is missing, builds everything (korpost, the catalogue server,
# kiv32 for x86_64 and i686) and runs every test, then builds the fuzz targets
# with clang in a second build folder and runs each for a few seconds with a
# fixed seed. Exit status: 0 when all pass.
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j2
FUZZ_BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
(
    cd "$BUILD"
    # Benchmarks are run by hand (see README), not as tests.
    ctest --output-on-failure -j2 -LE benchmark "$@"
)
cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKORPOST_FUZZ=ON -DKORPOST_BUILD_TESTS=OFF -DKORPOST_BUILD_KIV32=OFF
cmake --build "$FUZZ_BUILD" --target korpost_fuzzers -j2
cd "$FUZZ_BUILD"
ctest --output-on-failure -j2 -L fuzz
