#!/usr/bin/env bash
# Following an NTFS attribute list: the listing time of one file whose data
# lies in PIECES one-cluster pieces, against the same volume with four times
# the pieces, in one run on one machine. Work linear in the pieces gives a
# ratio near 4; summing the runs again for every piece gave near 16. No peer
# tool reads these hand-made volumes (they hold no $Volume or $AttrDef), so
# the volume is its own yardstick. Rounds alternate the order; the medians
# are compared.
#
#   bench/ntfs-pieces.sh [BUILD_DIR] [WORK_DIR]
#
# Needs python3; about 120 MB of disk. Tunables (environment):
#   BENCH_PIECES  pieces of the smaller volume   (default 100000)
#   BENCH_ROUNDS  rounds                         (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/release}")
work=${2:-}
pieces=${BENCH_PIECES:-100000}
rounds=${BENCH_ROUNDS:-5}
tool=$build/tools/halvora-analyze/halvora-analyze

[ -x "$tool" ] || { echo "bench: $tool is not built (scripts/build $build)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "bench: python3 is missing" >&2; exit 1; }
if [ -z "$work" ]; then
  work=$(mktemp -d /var/tmp/halvora-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

echo "== building volumes with $pieces and $((4 * pieces)) pieces"
python3 bench/make-ntfs-pieces.py "$work/small.img" "$pieces"
python3 bench/make-ntfs-pieces.py "$work/large.img" "$((4 * pieces))"

# Lists one image and gives its wall time in seconds; fails unless the one
# file is listed.
measure() {
  python3 - "$tool" "$1" <<'PY' || { echo "bench: listing $1 failed" >&2; exit 1; }
import json, subprocess, sys, time
t0 = time.monotonic()
out = subprocess.run([sys.argv[1], "list", sys.argv[2], "--summary"], capture_output=True, check=True).stdout
seconds = time.monotonic() - t0
summary = json.loads(out.splitlines()[-1])
sys.exit(1) if summary.get("entries") != 1 else print(f"{seconds:.4f}")
PY
}

small=() large=()
for ((r = 0; r < rounds; ++r)); do
  if ((r % 2 == 0)); then
    small+=("$(measure "$work/small.img")"); large+=("$(measure "$work/large.img")")
  else
    large+=("$(measure "$work/large.img")"); small+=("$(measure "$work/small.img")")
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
small_s=$(median "${small[@]}")
large_s=$(median "${large[@]}")
printf '%-28s %10s\n' volume "median s"
printf '%-28s %10s\n' "$pieces pieces" "$small_s"
printf '%-28s %10s\n' "$((4 * pieces)) pieces" "$large_s"
echo "time ratio, 4x pieces / 1x: $(python3 -c "print(f'{$large_s / $small_s:.2f}')") (linear: about 4)"
