#!/bin/sh
# Runs one fuzz target on its seed corpus: new inputs go to a scratch folder
# (the seed corpus in the tree is only read), findings to the artifact folder.
# usage: runtarget.sh <target binary> <seed corpus> <work folder> <max_len> [libFuzzer options...]
set -e
target=$1 seeds=$2 work=$3 maxlen=$4
shift 4
mkdir -p "$work/corpus" "$work/findings"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
QT_QPA_PLATFORM=offscreen \
    exec "$target" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/findings/" \
    "$@" "$work/corpus" "$seeds"
