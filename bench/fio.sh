#!/usr/bin/env bash
# The benchmark engine against fio, both on the same file in the same run:
#  1. raw mode ("halvora --bench", which also takes a regular file) on a
#     file written by fio, then fio with the same shapes one after the other:
#     4 MiB reads at the curve's offsets, SEQ 1 MiB Q8 (one region per job),
#     SEQ 1 MiB Q1, RND 4 KiB Q32 and Q1 (psync, direct, one thread per slot);
#  2. the test-file run against fio's sequential write and read of a file
#     of the same size in the same folder.
# Prints every figure side by side with the ratio halvora / fio.
#
#   bench/fio.sh [BUILD_DIR] [WORK_DIR]
#
# Needs root (the helper's raw mode), fio and python3. WORK_DIR (default: a
# new folder in /var/tmp) must be on the disk to measure, with room for the
# target and the test file. Tunables (environment):
#   BENCH_GIB        size of the raw target          (default 4)
#   BENCH_POSITIONS  measuring points of the curve   (default 16)
#   BENCH_POINT_MIB  MiB read at each point          (default 256)
#   BENCH_SECONDS    duration of each profile        (default 5)
#   BENCH_FILE_MIB   size of the test file           (default 1024)
#   BENCH_REPS       rounds, halvora and fio taking turns; the median of
#                    each figure counts (default 3: a shared machine is noisy)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/release}")
work=${2:-}
gib=${BENCH_GIB:-4}
positions=${BENCH_POSITIONS:-16}
point_mib=${BENCH_POINT_MIB:-256}
seconds=${BENCH_SECONDS:-5}
file_mib=${BENCH_FILE_MIB:-1024}
reps=${BENCH_REPS:-3}
halvora=$build/src/app/halvora

[ -x "$halvora" ] || { echo "bench: $halvora is not built (scripts/build $build)" >&2; exit 1; }
for prog in fio python3 setpriv; do
  command -v "$prog" >/dev/null || { echo "bench: $prog is missing (scripts/setup)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "bench: run as root (the helper's raw mode)" >&2; exit 1; }

if [ -z "$work" ]; then
  work=$(mktemp -d /var/tmp/halvora-fio-XXXXXX)
  # The test-file run is an ordinary user's: it must reach its folder.
  chmod 0711 "$work"
  own_work=1
fi
cleanup() {
  rm -rf "$work/target.bin" "$work/files" "$work"/hlvb-* "$work"/*.fio "$work"/*.json
  [ -z "${own_work:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

target=$work/target.bin
echo "bench: writing the ${gib} GiB target with fio" >&2
fio --name=fill --filename="$target" --rw=write --bs=4m --size="${gib}g" --direct=1 --ioengine=psync \
    --end_fsync=1 --output=/dev/null
# A virtual disk may be cached by its host: one read of the whole target
# first, so that neither tool measures a colder disk than the other.
fio --name=warm --filename="$target" --rw=read --bs=4m --direct=1 --ioengine=psync --output=/dev/null

# One run of our helper; prints the path of its final status.
run_halvora() {  # mode path sizeMiB randomTests
  local dir=$work/hlvb-$1
  rm -rf "$dir"; mkdir -m 0700 "$dir"
  python3 - "$dir" "$@" <<'PY'
import json, sys
d, mode, path, size, rnd = sys.argv[1:6]
job = {"mode": mode, "path": path, "sizeMiB": int(size), "positions": int(sys.argv[6]), "seconds": int(sys.argv[7]),
       "randomTests": rnd == "1", "statusPath": d + "/status.json", "controlPath": d + "/control", "german": False}
open(d + "/job.json", "w").write(json.dumps(job))
open(d + "/control", "w").write("run")
PY
  local as=()
  if [ "$1" != raw ]; then
    # With root rights the helper runs only the raw test: the test-file run
    # is an ordinary user's, as in the window.
    chown -R 65534:65534 "$dir"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  "${as[@]}" "$halvora" --bench "$dir/job.json" || { echo "bench: halvora --bench failed" >&2; cat "$dir/status.json" >&2; exit 1; }
  echo "$dir/status.json"
}

# fio with the same shapes: the curve's points from the same arithmetic.
python3 - "$target" "$positions" "$point_mib" "$seconds" > "$work/raw.fio" <<'PY'
import os, sys
path, n, mib, secs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
size = os.path.getsize(path) // 4096 * 4096
n = max(n, 2)
sample = min(size // n, max(mib, 16) * 1048576) // 4096 * 4096
common = f"[global]\nfilename={path}\ndirect=1\nioengine=psync\nthread\nnorandommap\nrandrepeat=0\nstonewall\n"
print(common)
for k in range(n):
    off = (k * (size - sample) // (n - 1)) // 4096 * 4096 if sample < size else 0
    print(f"[curve{k}]\nrw=read\nbs=4m\noffset={off}\nsize={sample}\n")
mib1 = 1048576
region = max(mib1, size // 8 // mib1 * mib1)
print(f"[seq1m_q8]\nrw=read\nbs=1m\nnumjobs=8\nsize={region}\noffset_increment={region}\n"
      f"time_based\nruntime={secs}\ngroup_reporting\n")
print(f"[seq1m_q1]\nrw=read\nbs=1m\nnumjobs=1\nsize={size}\ntime_based\nruntime={secs}\n")
print(f"[rnd4k_q32]\nrw=randread\nbs=4k\nnumjobs=32\nsize={size}\ntime_based\nruntime={secs}\ngroup_reporting\n")
print(f"[rnd4k_q1]\nrw=randread\nbs=4k\nnumjobs=1\nsize={size}\ntime_based\nruntime={secs}\n")
PY
files=$work/files
mkdir -p "$files"; chown 65534:65534 "$files"
cat > "$work/file.fio" <<FIO
[global]
filename=$files/fio-file.bin
direct=1
ioengine=psync
bs=4m
size=${file_mib}m
# Like the test file: a new file that the writes themselves extend.
fallocate=none
stonewall
[write]
rw=write
end_fsync=1
[read]
rw=read
FIO

ours_raw() {
  echo "bench: round $1 of $reps: raw mode, halvora" >&2
  cp "$(run_halvora raw "$target" "$point_mib" 1 "$positions" "$seconds")" "$work/ours-raw-$1.json"
}
fio_raw() {
  echo "bench: round $1 of $reps: raw shapes, fio" >&2
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  fio --output-format=json --output="$work/fio-raw-$1.json" "$work/raw.fio"
}
ours_file() {
  echo "bench: round $1 of $reps: test-file run, halvora" >&2
  cp "$(run_halvora file "$files" "$file_mib" 0 2 "$seconds")" "$work/ours-file-$1.json"
}
fio_file() {
  echo "bench: round $1 of $reps: test-file shapes, fio" >&2
  sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true
  fio --output-format=json --output="$work/fio-file-$1.json" "$work/file.fio"
  rm -f "$files/fio-file.bin"
}
# Whoever reads second may find the data warm in a virtual disk's host
# cache: the tools take turns at going first.
for ((rep = 1; rep <= reps; rep++)); do
  if (( rep % 2 )); then
    ours_raw "$rep"; fio_raw "$rep"; ours_file "$rep"; fio_file "$rep"
  else
    fio_raw "$rep"; ours_raw "$rep"; fio_file "$rep"; ours_file "$rep"
  fi
done

python3 - "$work" "$reps" <<'PY'
import json, statistics, sys
work, reps = sys.argv[1], int(sys.argv[2])
def load(name): return json.load(open(f"{work}/{name}"))
def mbps(j, d="read"): return j[d]["io_bytes"] / 1e6 / (j[d]["runtime"] / 1000.0)
def iops(j, d="read"): return j[d]["total_ios"] / (j[d]["runtime"] / 1000.0)
def figures(rep):
  ours = load(f"ours-raw-{rep}.json")["metrics"]
  ours.update(load(f"ours-file-{rep}.json")["metrics"])
  raw = {j["jobname"]: j for j in load(f"fio-raw-{rep}.json")["jobs"]}
  fil = {j["jobname"]: j for j in load(f"fio-file-{rep}.json")["jobs"]}
  curve = [mbps(j) for n, j in raw.items() if n.startswith("curve")]
  q1 = raw["rnd4k_q1"]["read"]
  # The file test's average counts its final flush, as fio's end_fsync does.
  w = fil["write"]["write"]
  w_secs = (fil["write"]["job_runtime"] if "job_runtime" in fil["write"] else w["runtime"]) / 1000.0
  return [
    ("curve average MB/s", ours.get("curve_avg"), sum(curve) / len(curve), 0.10),
    ("curve minimum MB/s", ours.get("curve_min"), min(curve), 0.10),
    ("curve maximum MB/s", ours.get("curve_max"), max(curve), 0.10),
    ("SEQ 1 MiB Q8 MB/s", ours.get("seq1m_q8_r"), mbps(raw["seq1m_q8"]), 0.10),
    ("SEQ 1 MiB Q1 MB/s", ours.get("seq1m_q1_r"), mbps(raw["seq1m_q1"]), 0.10),
    ("RND 4 KiB Q32 MB/s", ours.get("rnd4k_q32_r"), mbps(raw["rnd4k_q32"]), 0.10),
    ("RND 4 KiB Q32 IOPS", ours.get("rnd4k_q32_iops_r"), iops(raw["rnd4k_q32"]), 0.10),
    ("RND 4 KiB Q1 MB/s", ours.get("rnd4k_q1_r"), mbps(raw["rnd4k_q1"]), 0.10),
    ("RND 4 KiB Q1 IOPS", ours.get("rnd4k_q1_iops_r"), iops(raw["rnd4k_q1"]), 0.10),
    ("RND 4 KiB Q1 latency avg µs", ours.get("rnd4k_q1_lat_avg_r"), q1["lat_ns"]["mean"] / 1000.0, 0.15),
    ("RND 4 KiB Q1 latency p99 µs", ours.get("rnd4k_q1_lat_p99_r"),
     q1["clat_ns"]["percentile"]["99.000000"] / 1000.0, None),
    ("test file write MB/s", ours.get("w_avg"), w["io_bytes"] / 1e6 / w_secs, 0.10),
    ("test file read MB/s", ours.get("r_avg"), mbps(fil["read"]), 0.10),
  ]
per_rep = [figures(r) for r in range(1, reps + 1)]
def median(values):
  values = [v for v in values if v is not None]
  return statistics.median(values) if values else None
rows = [(name, median([p[i][1] for p in per_rep]), median([p[i][2] for p in per_rep]), tol)
        for i, (name, _, _, tol) in enumerate(per_rep[0])]
# The spread of the ratio over the rounds shows how much the machine moved.
spread = []
for i in range(len(rows)):
  r = [p[i][1] / p[i][2] for p in per_rep if p[i][1] is not None and p[i][2]]
  spread.append(f"{min(r):.2f}–{max(r):.2f}" if r else "-")
print(f"median of {reps} round(s), halvora and fio taking turns at going first")
print(f"{'figure':30} {'halvora':>12} {'fio':>12} {'ratio':>7} {'rounds':>11}  goal")
bad = 0
for name, a, b, tol in rows:
    if a is None:
        print(f"{name:30} {'-':>12} {b:12.1f}      -   missing"); bad += 1; continue
    r = a / b if b else float("nan")
    ok = "" if tol is None else ("ok" if abs(r - 1) <= tol else "OUT")
    bad += ok == "OUT"
    goal = "" if tol is None else f"±{int(tol * 100)} % {ok}"
    print(f"{name:30} {a:12.1f} {b:12.1f} {r:7.3f} {spread[rows.index((name, a, b, tol))]:>11}  {goal}")
print(f"\n{bad} figure(s) outside their goal")
PY
