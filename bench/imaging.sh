#!/usr/bin/env bash
# Imaging speed against its peers, all in one run on one machine:
#  1. a clean source file on a quiet machine: `halvora --helper` vs GNU
#     ddrescue's default (cached reads, kernel read-ahead) vs `ddrescue -d`
#     (uncached, as halvora) vs dd iflag=direct;
#  2. the same while stress-ng keeps every core busy;
#  3. the same source behind faultdisk with scattered bad sectors: halvora vs
#     ddrescue, both of which must end with exactly the injected bad sectors.
# Prints wall times (median of the runs) and ratios (halvora / peer; below
# 1.0 is faster), and the table of steps 1 and 2 in Markdown at the end.
#
#   bench/imaging.sh [BUILD_DIR] [WORK_DIR]
#
# Needs root (FUSE), about 3x the source size free in WORK_DIR, and the
# Debian packages gddrescue, fuse3 and stress-ng. Tunables (environment):
#   BENCH_BYTES  source size            (default 2147483648, 2 GiB)
#   BENCH_BAD    bad sectors in step 2   (default 1000)
#   BENCH_CHUNK  read size of all tools  (default 2097152, the window's default)
#   BENCH_REPS   runs per tool in steps 1 and 2, the median counts (default 5)
#   BENCH_TARGET folder for the images (default: a folder in /dev/shm when it
#                has room, so the target disk's own speed and its noise do not
#                drown the differences between the tools; else WORK_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/release}")
work=${2:-}
size=${BENCH_BYTES:-2147483648}
bad=${BENCH_BAD:-1000}
chunk=${BENCH_CHUNK:-2097152}
reps=${BENCH_REPS:-5}
halvora=$build/src/app/halvora
faultdisk=$build/tools/faultdisk/faultdisk

for tool in "$halvora" "$faultdisk"; do
  [ -x "$tool" ] || { echo "bench: $tool is not built (scripts/build $build)" >&2; exit 1; }
done
for prog in ddrescue ddrescuelog dd fusermount3 stress-ng; do
  command -v "$prog" >/dev/null || { echo "bench: $prog is missing" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "bench: run as root (FUSE and direct reads)" >&2; exit 1; }
(( size % 1048576 == 0 )) || { echo "bench: BENCH_BYTES must be a multiple of 1 MiB" >&2; exit 1; }

if [ -z "$work" ]; then
  work=$(mktemp -d /var/tmp/halvora-bench-XXXXXX)
  own_work=1
fi
out=${BENCH_TARGET:-}
if [ -z "$out" ]; then
  shm_free=$(df -B1 --output=avail /dev/shm 2>/dev/null | tail -1 || echo 0)
  if (( shm_free > 2 * size + 268435456 )); then
    out=$(mktemp -d /dev/shm/halvora-bench-out-XXXXXX)
    own_out=1
  else
    out=$work
  fi
fi
mnt=$work/mnt
cleanup() {
  [ -z "${stress_pid:-}" ] || { kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null || true; }
  if mountpoint -q "$mnt" 2>/dev/null; then
    : > "$work/faults"
    fusermount3 -u "$mnt" 2>/dev/null || fusermount3 -u -z "$mnt" 2>/dev/null || true
  fi
  rm -rf "$out"/out.*
  [ -z "${own_out:-}" ] || rm -rf "$out"
  if [ -n "${own_work:-}" ]; then rm -rf "$work"; else rm -f "$work/source.img" "$work/faults" "$work"/bad.*; fi
}
trap cleanup EXIT

now() { date +%s.%N; }
# Wall time of a command plus the sync that puts its image on the medium.
timed() {
  local t0 t1
  sync
  echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  t0=$(now)
  "$@" >"$out/out.log" 2>&1 || { echo "bench: failed: $*" >&2; tail -5 "$out/out.log" >&2; exit 1; }
  sync
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }' 
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

halvora_run() {  # SOURCE RETRIES
  local dir=$out/out.halvora
  rm -rf "$dir"; mkdir -p "$dir"
  printf '{"sourcePath":"%s","imagePath":"%s/img","mapPath":"%s/img.mapfile","statusPath":"%s/status.json","controlPath":"%s/control","uid":0,"gid":0,"chunkBytes":%d,"retries":%d,"sparse":false,"resume":false,"german":false,"rangeStart":0,"rangeEnd":0,"reverse":false,"skipMiB":0,"readTimeoutSec":60}' \
    "$1" "$dir" "$dir" "$dir" "$dir" "$chunk" "$2" > "$dir/job.json"
  echo run > "$dir/control"
  "$halvora" --helper "$dir/job.json"
}
ddrescue_run() {  # SOURCE [uncached]
  rm -f "$out/out.dd.img" "$out/out.dd.map"
  ddrescue -q ${2:+-d} -f -b 512 -c $((chunk / 512)) "$1" "$out/out.dd.img" "$out/out.dd.map"
}
ddrescue_direct_run() {  # SOURCE
  ddrescue_run "$1" direct
}
dd_run() {  # SOURCE
  dd if="$1" of="$out/out.plain.img" bs="$chunk" iflag=direct status=none
}

echo "== source: $((size / 1048576)) MiB in $work, images in $out, read size $chunk bytes"
head -c "$size" /dev/urandom > "$work/source.img"

table=()
clean_case() {  # NAME
  local th=() tr=() tdd=() td=() h r rd d
  for ((i = 0; i < reps; i++)); do
    th+=("$(timed halvora_run "$work/source.img" 0)")
    tr+=("$(timed ddrescue_run "$work/source.img")")
    tdd+=("$(timed ddrescue_direct_run "$work/source.img")")
    td+=("$(timed dd_run "$work/source.img")")
  done
  cmp -s "$work/source.img" "$out/out.halvora/img" || { echo "bench: halvora image differs" >&2; exit 1; }
  cmp -s "$work/source.img" "$out/out.dd.img" || { echo "bench: ddrescue image differs" >&2; exit 1; }
  h=$(median "${th[@]}"); r=$(median "${tr[@]}"); rd=$(median "${tdd[@]}"); d=$(median "${td[@]}")
  printf '   halvora %6.2f s   ddrescue %6.2f s   ddrescue -d %6.2f s   dd direct %6.2f s\n' "$h" "$r" "$rd" "$d"
  printf '   halvora/ddrescue %s (goal <= 1.0)   halvora/ddrescue -d %s (goal <= 0.5)   halvora/dd %s\n' \
    "$(ratio "$h" "$r")" "$(ratio "$h" "$rd")" "$(ratio "$h" "$d")"
  table+=("| $1 | $h | $r | $rd | $d | $(ratio "$h" "$r") | $(ratio "$h" "$rd") |")
  rm -f "$out/out.plain.img" "$out/out.dd.img" "$out/out.dd.map"; rm -rf "$out/out.halvora"
}

echo "== 1. clean source on a quiet machine, median of $reps"
clean_case "quiet"

cores=$(nproc)
echo "== 2. clean source, stress-ng keeping all $cores cores busy, median of $reps"
stress-ng --cpu "$cores" --quiet >/dev/null 2>&1 &
stress_pid=$!
sleep 1
clean_case "busy ($cores × stress-ng --cpu)"
kill "$stress_pid"; wait "$stress_pid" 2>/dev/null || true; stress_pid=

echo "== 3. $bad scattered bad sectors behind faultdisk"
sectors=$((size / 512))
# Fixed seed: the same sectors in every run of the benchmark.
awk -v n="$bad" -v max="$sectors" 'BEGIN { srand(7); while (c < n) { s = int(rand() * max); if (!(s in seen)) { seen[s] = 1; c++; print s } } }' \
  | sort -n > "$work/bad.list"
awk '{ print "eio", $1 * 512, 512 }' "$work/bad.list" > "$work/faults"
mkdir -p "$mnt"
"$faultdisk" "$work/source.img" "$work/faults" "$mnt"
th=$(timed halvora_run "$mnt/disk" 0)
tr=$(timed ddrescue_direct_run "$mnt/disk")
ddrescuelog -l- "$out/out.halvora/img.mapfile" > "$work/bad.halvora"
ddrescuelog -l- "$out/out.dd.map" > "$work/bad.ddrescue"
same=yes
cmp -s "$work/bad.list" "$work/bad.halvora" || { same=no; echo "bench: halvora's bad sectors differ from the injected ones" >&2; }
cmp -s "$work/bad.list" "$work/bad.ddrescue" || { same=no; echo "bench: ddrescue's bad sectors differ from the injected ones" >&2; }
# Unread sectors are zeros in both images, so the two must match byte for byte.
cmp -s "$out/out.halvora/img" "$out/out.dd.img" || { same=no; echo "bench: the two images differ" >&2; }
printf '   halvora %8.2f s   ddrescue %8.2f s   same bad-sector set and image: %s\n' "$th" "$tr" "$same"
printf '   halvora/ddrescue %s (goal <= 1.2)\n' "$(ratio "$th" "$tr")"

echo "== table (seconds, median of $reps; $((size / 1048576)) MiB, read size $chunk)"
echo "| machine | halvora | ddrescue | ddrescue -d | dd direct | halvora/ddrescue | halvora/ddrescue -d |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
[ "$same" = yes ]
