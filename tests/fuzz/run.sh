#!/usr/bin/env bash
# Builds and runs each fuzz target briefly; fails on the first crash.
# usage: tests/fuzz/run.sh [SECONDS per target, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-5}
out=$root/build/fuzz
"$root/tests/fuzz/build.sh" "$out"
"$root/tests/fuzz/seed.sh" "$out"
for target in MeasureHitFuzz DetectFileSystemFuzz ReadGptFuzz; do
    corpus=$out/corpus-$target
    mkdir -p "$corpus"
    echo "-- $target (${seconds}s)"
    (cd "$out" && ./"$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" 2>&1 | tail -n 3)
    test "${PIPESTATUS[0]}" -eq 0
done
