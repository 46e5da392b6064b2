#!/usr/bin/env bash
# Listing a FAT32 volume with 1,600,000 deleted entries: halvora's lister
# (which stops where its entries' memory budget ends, with its cut-off note)
# against The Sleuth Kit's `fls -r -d` on the same image, in one run on one
# machine.
# Prints wall time and peak memory of each and the ratios (halvora / fls;
# below 1.0 is better).
#
#   bench/list.sh [BUILD_DIR] [WORK_DIR]
#
# Needs python3 and sleuthkit; about 60 MB of disk (the image is sparse). Tunables (environment):
#   BENCH_ENTRIES  deleted entries in the image   (default 1600000)
#   BENCH_FOLDERS  folders they are spread over   (default 32)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/release}")
work=${2:-}
entries=${BENCH_ENTRIES:-1600000}
folders=${BENCH_FOLDERS:-32}
tool=$build/tools/halvora-analyze/halvora-analyze

[ -x "$tool" ] || { echo "bench: $tool is not built (scripts/build $build)" >&2; exit 1; }
for prog in python3 fls; do
  command -v "$prog" >/dev/null || { echo "bench: $prog is missing" >&2; exit 1; }
done
if [ -z "$work" ]; then
  work=$(mktemp -d /var/tmp/halvora-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
image=$work/deleted.img

echo "== building a FAT32 image with $entries deleted entries in $folders folders"
python3 bench/make-fat32-deleted.py "$image" "$entries" "$folders"

# Runs a command, keeps its output, and gives "seconds kilobytes" (wall time
# and the child's peak resident set).
measure() {
  local out=$1; shift
  python3 - "$out" "$work/err" "$@" <<'PY' || { echo "bench: failed: ${*}" >&2; tail -5 "$work/err" >&2; exit 1; }
import os, subprocess, sys, time
out, err, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
t0 = time.monotonic()
with open(out, "wb") as o, open(err, "wb") as e:
    child = subprocess.Popen(argv, stdout=o, stderr=e)
    _, status, usage = os.wait4(child.pid, 0)
seconds = time.monotonic() - t0
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit(1)
print(f"{seconds:.2f} {usage.ru_maxrss}")
PY
}

echo "== halvora-analyze list (listing only, as the recovery screen gets it)"
read -r ours_s ours_kb < <(measure "$work/ours-summary.out" "$tool" list "$image" --deleted-only --summary)
echo "== halvora-analyze list (with one JSON line per entry)"
read -r full_s full_kb < <(measure "$work/ours-full.out" "$tool" list "$image" --deleted-only)
echo "== fls -r -d"
read -r fls_s fls_kb < <(measure "$work/fls.out" timeout 1800 fls -r -d "$image")

grep -q '"note":"The list was cut off at [0-9]* entries."' "$work/ours-summary.out" \
  || { echo "bench: the listing did not reach its budget with the cut-off note" >&2; exit 1; }
listed=$(sed -n 's/.*"entries":\([0-9]*\).*/\1/p' "$work/ours-summary.out")
fls_lines=$(grep -c . "$work/fls.out")

ratio() { python3 -c "print(f'{$1 / $2:.3f}')"; }
printf '%-34s %10s %10s %10s\n' tool seconds "peak MB" entries
printf '%-34s %10s %10s %10s\n' "halvora list (listing only)" "$ours_s" "$((ours_kb / 1024))" "$listed"
printf '%-34s %10s %10s %10s\n' "halvora list (JSON per entry)" "$full_s" "$((full_kb / 1024))" "$listed"
printf '%-34s %10s %10s %10s\n' "fls -r -d" "$fls_s" "$((fls_kb / 1024))" "$fls_lines"
echo "time ratio, listing only / fls:   $(ratio "$ours_s" "$fls_s")"
echo "time ratio, JSON per entry / fls: $(ratio "$full_s" "$fls_s")"
echo "peak memory at the cut-off: $((ours_kb / 1024)) MB (goal: under 500 MB)"
