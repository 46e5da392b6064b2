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
# memory or time: 512 MiB and 5 s per input.
run_target() {  # target max_len rss_mb timeout
    local target=$1 corpus=$out/corpus-$1
    mkdir -p "$corpus"
    echo "-- $target (${seconds}s)"
    (cd "$out" && ./"$target" -max_total_time="$seconds" -max_len="$2" -timeout="$4" -rss_limit_mb="$3" \
        -print_final_stats=0 "$corpus" 2>&1 | tail -n 3)
    test "${PIPESTATUS[0]}" -eq 0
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
