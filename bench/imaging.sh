#!/usr/bin/env bash
# Imaging speed against its peers, all in one run on one machine:
#  0. the limit: fio's direct sequential read of the source (libaio, the
#     read size below, queue depths 1 to 32; the best counts);
#  1. a clean source file on a quiet machine, the image (a) on the source's
#     own disk (WORK_DIR) and (b) in /dev/shm: `halvora --helper` vs GNU
#     ddrescue's default (cached reads, kernel read-ahead) vs `ddrescue -d`
#     (uncached, as halvora) vs dd iflag=direct;
#  2. the same while stress-ng keeps every core busy (image in BENCH_TARGET);
#  3. the same source behind faultdisk with scattered bad sectors: halvora vs
#     ddrescue, both of which must end with exactly the injected bad sectors.
# Steps 1 and 2 run in rounds: each round runs every tool once, in an order
# that rotates from round to round and runs backwards every other round, the
# guest page cache dropped before each run and each run timed to the end of a
# sync after it. The images are compared with the source after the rounds. A round's ratios
# (halvora / peer; below 1.0 is faster) compare runs made moments apart, so
# the median of the rounds' ratios is what counts on a noisy shared machine;
# the median times are shown beside them. The table of steps 1 and 2 comes
# in Markdown at the end.
#
#   bench/imaging.sh [BUILD_DIR] [WORK_DIR]
#
# Needs root (FUSE, dropping the page cache), about 3x the source size free
# in WORK_DIR, and the Debian packages gddrescue, fuse3, stress-ng, fio and
# python3. Tunables (environment):
#   BENCH_BYTES  source size            (default 2147483648, 2 GiB)
#   BENCH_BAD    bad sectors in step 3   (default 1000)
#   BENCH_CHUNK  read size of all tools  (default 2097152, the window's default)
#   BENCH_REPS   rounds in steps 1 and 2 (default 5)
#   BENCH_TARGET folder for the images of steps 2 and 3 (default: a folder in
#                /dev/shm when it has room, so the target disk's own speed and
#                its noise do not drown the differences between the tools;
#                else WORK_DIR)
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
for prog in ddrescue ddrescuelog dd fusermount3 stress-ng fio python3; do
  command -v "$prog" >/dev/null || { echo "bench: $prog is missing" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "bench: run as root (FUSE and direct reads)" >&2; exit 1; }
(( size % 1048576 == 0 )) || { echo "bench: BENCH_BYTES must be a multiple of 1 MiB" >&2; exit 1; }

if [ -z "$work" ]; then
  work=$(mktemp -d /var/tmp/halvora-bench-XXXXXX)
  own_work=1
fi
shm_free=$(df -B1 --output=avail /dev/shm 2>/dev/null | tail -1 || echo 0)
shm=
if (( shm_free > 2 * size + 268435456 )); then
  shm=$(mktemp -d /dev/shm/halvora-bench-out-XXXXXX)
fi
out=${BENCH_TARGET:-${shm:-$work}}
mnt=$work/mnt
clear_images() {  # DIR
  rm -rf "$1/out.halvora" "$1/out.dd.img" "$1/out.dd.map" "$1/out.plain.img"
}
clear_own() {  # TOOL: its own image in $out
  case $1 in
  halvora) rm -rf "$out/out.halvora" ;;
  ddrescue | ddrescue_direct) rm -f "$out/out.dd.img" "$out/out.dd.map" ;;
  dd) rm -f "$out/out.plain.img" ;;
  esac
}
cleanup() {
  [ -z "${stress_pid:-}" ] || { kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null || true; }
  if mountpoint -q "$mnt" 2>/dev/null; then
    : > "$work/faults"
    fusermount3 -u "$mnt" 2>/dev/null || fusermount3 -u -z "$mnt" 2>/dev/null || true
  fi
  clear_images "$out"; clear_images "$work"; rm -f "$out/out.log" "$work/out.log"
  [ -z "$shm" ] || rm -rf "$shm"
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
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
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

# fio's best direct sequential read of the source: its bytes per second.
fio_limit() {
  local best=0 depth bw
  for depth in 1 4 8 16 32; do
    sync
    echo 3 > /proc/sys/vm/drop_caches
    bw=$(fio --name=limit --filename="$work/source.img" --readonly --rw=read --bs="$chunk" --direct=1 \
      --ioengine=libaio --iodepth="$depth" --size="$size" --output-format=json 2>/dev/null \
      | python3 -c 'import json, sys; print(int(json.load(sys.stdin)["jobs"][0]["read"]["bw_bytes"]))')
    printf '   queue depth %2d: %7.0f MB/s\n' "$depth" "$(awk -v b="$bw" 'BEGIN { print b / 1e6 }')" >&2
    (( bw > best )) && best=$bw
  done
  echo "$best"
}

echo "== 0. the limit: fio direct reads of the source ($chunk bytes a read)"
limit_bw=$(fio_limit)
(( limit_bw > 0 )) || { echo "bench: fio measured nothing" >&2; exit 1; }
limit_s=$(awk -v n="$size" -v b="$limit_bw" 'BEGIN { printf "%.3f", n / b }')
printf '   best %.0f MB/s: the source read in %s s\n' "$(awk -v b="$limit_bw" 'BEGIN { print b / 1e6 }')" "$limit_s"

table=()
# One case: BENCH_REPS rounds of the four tools with their images in OUT.
clean_case() {  # NAME OUT
  local name=$1 saved=$out tools=(halvora ddrescue ddrescue_direct dd) i j k tool t
  local th=() tr=() tdd=() td=() rr=() rrd=() rd=() h r rdm d
  out=$2
  for ((i = 0; i < reps; i++)); do
    local -A round=()
    for ((k = 0; k < ${#tools[@]}; k++)); do
      # Every other round runs backwards, so no tool always follows the
      # same one and inherits what that one left in the disk's caches.
      if ((i % 2)); then j=$((${#tools[@]} - 1 - k)); else j=$k; fi
      tool=${tools[$(((j + i) % ${#tools[@]}))]}
      # Each run starts without its own image of the round before; the
      # others stay, so nothing between two runs reads a whole image back.
      clear_own "$tool"
      case $tool in
      halvora) t=$(timed halvora_run "$work/source.img" 0) ;;
      ddrescue) t=$(timed ddrescue_run "$work/source.img") ;;
      ddrescue_direct) t=$(timed ddrescue_direct_run "$work/source.img") ;;
      dd) t=$(timed dd_run "$work/source.img") ;;
      esac
      round[$tool]=$t
    done
    th+=("${round[halvora]}"); tr+=("${round[ddrescue]}"); tdd+=("${round[ddrescue_direct]}"); td+=("${round[dd]}")
    rr+=("$(ratio "${round[halvora]}" "${round[ddrescue]}")")
    rrd+=("$(ratio "${round[halvora]}" "${round[ddrescue_direct]}")")
    rd+=("$(ratio "${round[halvora]}" "${round[dd]}")")
    printf '   round %d: halvora %s s  ddrescue %s s  ddrescue -d %s s  dd direct %s s  halvora/ddrescue %s\n' \
      "$((i + 1))" "${round[halvora]}" "${round[ddrescue]}" "${round[ddrescue_direct]}" "${round[dd]}" "${rr[-1]}"
  done
  cmp -s "$work/source.img" "$out/out.halvora/img" || { echo "bench: halvora image differs" >&2; exit 1; }
  cmp -s "$work/source.img" "$out/out.dd.img" || { echo "bench: ddrescue image differs" >&2; exit 1; }
  cmp -s "$work/source.img" "$out/out.plain.img" || { echo "bench: dd image differs" >&2; exit 1; }
  h=$(median "${th[@]}"); r=$(median "${tr[@]}"); rdm=$(median "${tdd[@]}"); d=$(median "${td[@]}")
  local mr mrd md ml
  mr=$(median "${rr[@]}"); mrd=$(median "${rrd[@]}"); md=$(median "${rd[@]}"); ml=$(ratio "$h" "$limit_s")
  printf '   median times: halvora %6.2f s   ddrescue %6.2f s   ddrescue -d %6.2f s   dd direct %6.2f s   fio limit %6.2f s\n' \
    "$h" "$r" "$rdm" "$d" "$limit_s"
  printf '   median of the rounds: halvora/ddrescue %s (goal <= 1.0)   halvora/ddrescue -d %s   halvora/dd %s\n' \
    "$mr" "$mrd" "$md"
  printf '   halvora / fio limit %s (goal <= 1.5)\n' "$ml"
  table+=("| $name | $h | $r | $rdm | $d | $limit_s | $mr | $mrd | $ml |")
  clear_images "$out"
  out=$saved
}

echo "== 1a. clean source on a quiet machine, image on the source's disk, $reps rounds"
clean_case "quiet, image on the source's disk" "$work"
if [ -n "$shm" ]; then
  echo "== 1b. clean source on a quiet machine, image in /dev/shm, $reps rounds"
  clean_case "quiet, image in /dev/shm" "$shm"
else
  echo "== 1b. skipped: /dev/shm has no room for two images"
fi

cores=$(nproc)
echo "== 2. clean source, stress-ng keeping all $cores cores busy, image in $out, $reps rounds"
stress-ng --cpu "$cores" --quiet >/dev/null 2>&1 &
stress_pid=$!
sleep 1
clean_case "busy ($cores × stress-ng --cpu)" "$out"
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

echo "== table (seconds and ratios, medians of $reps rounds; $((size / 1048576)) MiB, read size $chunk)"
echo "| case | halvora | ddrescue | ddrescue -d | dd direct | fio limit | halvora/ddrescue | halvora/ddrescue -d | halvora/fio limit |"
echo "|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
[ "$same" = yes ]
