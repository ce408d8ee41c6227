#!/bin/sh
# The test command. Installs what is missing, builds everything (korpost, the
# catalogue server, kiv32 for x86_64 and i686) with warnings as errors and
# runs every test, then builds the fuzz targets with clang in a second build
# folder and runs each for a few seconds with a fixed seed. This is what CI
# runs. Exit status: 0 when all pass.
#
#   tools/run-tests.sh [ctest arguments...]
#   tools/run-tests.sh --quick [ctest arguments...]
#       The inner loop: builds and runs the unit tests only (no browser
#       engine, no Wine, no fuzzing) and installs nothing.
set -e
cd "$(dirname "$0")/.."
quick=
if [ "$1" = "--quick" ]; then
    quick=1
    shift
fi
[ -n "$quick" ] || ./tools/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORPOST_WERROR=ON
cmake --build "$BUILD" -j2
if [ -n "$quick" ]; then
    cd "$BUILD"
    exec ctest --output-on-failure -j2 -L unit "$@"
fi
FUZZ_BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
(
    cd "$BUILD"
    # Benchmarks are run by hand (see README), not as tests.
    ctest --output-on-failure -j2 -LE benchmark "$@"
)
# Warnings show but are not errors here: only this build uses clang and the
# sanitizers, and a warning of theirs should not hold up the fuzz runs.
cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKORPOST_FUZZ=ON -DKORPOST_BUILD_TESTS=OFF -DKORPOST_BUILD_KIV32=OFF -DKORPOST_WERROR=OFF
cmake --build "$FUZZ_BUILD" --target korpost_fuzzers -j2
cd "$FUZZ_BUILD"
ctest --output-on-failure -j2 -L fuzz
