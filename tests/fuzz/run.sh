#!/usr/bin/env bash
# Builds and runs each fuzz target briefly; fails on the first crash.
# usage: tests/fuzz/run.sh [SECONDS per target, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-5}
out=$root/build/fuzz
"$root/tests/fuzz/build.sh" "$out"
"$root/tests/fuzz/seed.sh" "$out"
# The listers and the writer run where a runaway image value would show as
# memory or time: 512 MiB and 5 s per input. AddressSanitizer keeps freed
# blocks in a quarantine of 256 MiB by default, which a few thousand inputs
# fill and which then counts against that limit; 32 MiB still catches a use
# after free within the same input and leaves the limit to the image's cost.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32
run_target() {  # target max_len rss_mb timeout
    local target=$1 corpus=$out/corpus-$1 log=$out/$1.log
    mkdir -p "$corpus"
    echo "-- $target (${seconds}s)"
    if (cd "$out" && ./"$target" -max_total_time="$seconds" -max_len="$2" -timeout="$4" -rss_limit_mb="$3" \
            -malloc_limit_mb="$3" -print_final_stats=0 "$corpus" >"$log" 2>&1); then
        tail -n 3 "$log"
    else
        # The whole report: what failed, the stack and where the input was kept.
        grep -n -A 40 -m 1 -E '^==[0-9]+==|ERROR: libFuzzer|runtime error' "$log" || tail -n 40 "$log"
        return 1
    fi
}
for target in MeasureHitFuzz DetectFileSystemFuzz ReadGptFuzz; do
    run_target "$target" 65536 2048 10
done
for target in FATListerFuzz ExFATListerFuzz NTFSListerFuzz; do
    run_target "$target" 1048576 512 5
done
run_target RecoveredFileWriterFuzz 70000 512 5
# A whole image is carved; its cost is checked as bytes inside the target.
run_target CarveImageFuzz 262144 1024 10
