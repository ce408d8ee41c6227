#!/bin/sh
# Runs every fuzz target (or those named) for many inputs, one after another
# at low priority, under AddressSanitizer and UndefinedBehaviorSanitizer, and
# prints per target the inputs run, the time taken and the findings.
# The fuzz build must exist (see README); findings are kept in
# <fuzz build>/fuzz/long/<target>/findings.
#   tools/fuzz-long.sh [target ...]
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_RUNS (default
# 10000000), FUZZ_SEED (default 1), FUZZ_SECONDS (a time limit per target;
# none by default), FUZZ_ROUND (inputs per process, default 1000000).
# Allocation stacks are not recorded in a long run: the system's Qt is built
# without frame pointers, so each recorded stack ends in unique garbage, and
# the sanitizer's store of them grows without end and slows every input (one
# target fell from 10,000 inputs a second to 4,000 within a quarter of an
# hour). A finding is still caught; run its input again through the target
# binary to see the stacks.
# A target runs in rounds of FUZZ_ROUND inputs, each a new process that goes
# on from the corpus the rounds before it built, with the next seed. One
# process kept for millions of inputs slows down as the sanitizer's allocator
# ages (the text reader fell to a third of the speed of a fresh process on the
# same corpus); a new process starts at full speed again.
set -e
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
RUNS=${FUZZ_RUNS:-10000000}
SEED=${FUZZ_SEED:-1}
SECONDS_EACH=${FUZZ_SECONDS:-0}
ROUND=${FUZZ_ROUND:-1000000}
LIST="$BUILD/fuzz/targets.txt"
if [ ! -f "$LIST" ]; then
    echo "fuzz-long: no $LIST; configure and build the fuzz build first (see README)" >&2
    exit 2
fi
cmake --build "$BUILD" --target korpost_fuzzers -j2 >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:malloc_context_size=0}

wanted() {
    [ $# -eq 1 ] && return 0
    name=$1
    shift
    for w in "$@"; do
        [ "$w" = "$name" ] && return 0
    done
    return 1
}

# The inputs a libFuzzer log says it ran.
inputs_run() {
    ran=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
    [ -n "$ran" ] || ran=$(grep -o '^#[0-9]*' "$1" | tail -n 1 | tr -d '#')
    echo "${ran:-0}"
}

failed=0
printf '%-16s %12s %10s %9s\n' target inputs seconds findings
while read -r name binary maxlen seeds; do
    wanted "$name" "$@" || continue
    work="$BUILD/fuzz/long/$name"
    mkdir -p "$work"
    log="$work/run.log"
    : >"$log"
    start=$(date +%s)
    inputs=0
    round=0
    status=0
    while [ "$inputs" -lt "$RUNS" ]; do
        limit=0
        if [ "$SECONDS_EACH" -gt 0 ]; then
            limit=$(( SECONDS_EACH - ($(date +%s) - start) ))
            [ "$limit" -gt 0 ] || break
        fi
        runs=$(( RUNS - inputs ))
        [ "$runs" -le "$ROUND" ] || runs=$ROUND
        nice sh fuzz/runtarget.sh "$binary" "$seeds" "$work" "$maxlen" -seed=$(( SEED + round )) \
            -runs="$runs" -max_total_time="$limit" -print_final_stats=1 >"$log.round" 2>&1 || status=$?
        cat "$log.round" >>"$log"
        ran=$(inputs_run "$log.round")
        inputs=$(( inputs + ran ))
        round=$(( round + 1 ))
        if [ "$status" -ne 0 ] || [ -n "$(find "$work/findings" -type f)" ] || [ "$ran" -lt "$runs" ]; then
            break
        fi
    done
    rm -f "$log.round"
    seconds=$(( $(date +%s) - start ))
    findings=$(find "$work/findings" -type f | wc -l)
    printf '%-16s %12s %10s %9s\n' "$name" "$inputs" "$seconds" "$findings"
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
        failed=1
        find "$work/findings" -type f | sed 's/^/    finding: /'
        echo "    log: $log"
    fi
done <"$LIST"
exit $failed
