#!/usr/bin/env bash
# Carving speed and exactness against its peers, all in one run on one image:
# halvora-analyze carve vs PhotoRec (paranoid search) vs foremost. The image is
# random data with copies of every carved sample kind at known offsets
# (tests/analysis/make_carve_samples.py). The page cache is dropped before
# each tool. Prints wall time, peak memory and how many known files each tool
# found at their offset with their exact length.
#
#   bench/carve.sh [BUILD_DIR] [WORK_DIR]
#   bench/carve.sh --hostile [BUILD_DIR] [WORK_DIR]
#
# With --hostile it carves instead each hostile header pattern of
# bench/make-hostile-image.py (a header on every grid step whose walk or end
# search runs through all later ones) and a clean image of random bytes, each
# BENCH_BYTES long, with halvora-analyze and PhotoRec in turn, each under
# BENCH_TIMEOUT seconds (default 300). It prints the seconds of both, the
# bytes halvora read and examined as multiples of the image, and halvora's
# time against its own clean carve.
#
# Needs root (drop_caches), BENCH_BYTES plus room for the finds free in
# WORK_DIR, and the Debian packages testdisk (photorec), foremost, time,
# libjpeg-turbo-progs, webp and 7zip. Tunables (environment):
#   BENCH_BYTES   image size               (default 4294967296, 4 GiB)
#   BENCH_COPIES  copies of the sample set (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

hostile=0
if [ "${1:-}" = "--hostile" ]; then
  hostile=1
  shift
fi

build=$(realpath "${1:-build/release}")
work=${2:-}
size=${BENCH_BYTES:-4294967296}
copies=${BENCH_COPIES:-3}
analyze=$build/tools/halvora-analyze/halvora-analyze
[ -x "$analyze" ] || { echo "bench: $analyze is not built (scripts/build $build)" >&2; exit 1; }
for tool in photorec foremost /usr/bin/time python3 bc timeout; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "bench: needs root to drop the page cache" >&2; exit 1; }

if [ -z "$work" ]; then
  work=$(mktemp -d /var/tmp/halvora-carve-bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
img=$work/carve.img

drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }

if [ "$hostile" = 1 ]; then
  size=${BENCH_BYTES:-1073741824}
  limit=${BENCH_TIMEOUT:-300}
  rows=$work/hostile.rows
  : > "$rows"
  for kind in $(python3 bench/make-hostile-image.py --list); do
    echo "== $kind ($size bytes)"
    python3 bench/make-hostile-image.py "$kind" "$size" "$img"
    rm -rf "$work/ours" "$work/photorec" "$work/photorec.1"
    drop_caches
    start=$(date +%s.%N)
    timeout "$limit" "$analyze" carve "$img" "$work/ours" --grid 512 --min 0 --cost > "$work/ours.out" || true
    ours=$(echo "$(date +%s.%N) - $start" | bc)
    done_line=$(tail -n 1 "$work/ours.out")
    drop_caches
    start=$(date +%s.%N)
    status=0
    (cd "$work" && timeout "$limit" photorec /log /d "$work/photorec" /cmd "$img" options,paranoid,search \
       > /dev/null 2>&1) || status=$?
    peer=$(echo "$(date +%s.%N) - $start" | bc)
    [ "$status" = 124 ] && peer=">$limit"
    echo "$kind $ours $peer $done_line" >> "$rows"
  done
  python3 - "$rows" "$size" <<'PY'
import json, sys
rows = [line.split(" ", 3) for line in open(sys.argv[1]) if line.strip()]
size = int(sys.argv[2])
clean = next(float(r[1]) for r in rows if r[0] == "clean")
print(f"\n{'image':<12} {'halvora s':>10} {'photorec s':>11} {'read x':>7} {'examined x':>11} {'x clean':>8}")
for kind, ours, peer, line in rows:
    try:
        cost = json.loads(line)
        read, examined = cost["bytesRead"] / size, cost["bytesExamined"] / size
    except (ValueError, KeyError):
        read = examined = float("nan")  # stopped by the time limit
    peer = peer if peer.startswith(">") else f"{float(peer):.2f}"
    print(f"{kind:<12} {float(ours):10.2f} {peer:>11} {read:7.2f} {examined:11.2f} {float(ours) / clean:8.2f}")
PY
  exit 0
fi

echo "== building a $size-byte image of random data with $copies copies of each sample"
if [ ! -f "$img" ] || [ "$(stat -c %s "$img")" != "$size" ]; then
  head -c "$size" /dev/urandom > "$img"
fi
python3 tests/analysis/make_carve_samples.py "$work" --size "$size" --copies "$copies" --keep-filler

# run NAME COMMAND...: wall seconds and peak memory of one tool.
run() {
  local name=$1; shift
  drop_caches
  /usr/bin/time -v -o "$work/$name.time" "$@" > "$work/$name.out" 2> "$work/$name.err" || true
}

rm -rf "$work/ours" "$work/photorec" "$work/photorec.1" "$work/foremost"
run ours "$analyze" carve "$img" "$work/ours" --grid 512 --min 0
# PhotoRec writes its photorec.log into the current folder.
(cd "$work" && run photorec photorec /log /d "$work/photorec" /cmd "$img" options,paranoid,search)
run foremost foremost -q -t jpg,png,gif,bmp,avi,wav,mov,pdf,zip -i "$img" -o "$work/foremost"

python3 - "$work" <<'PY'
import json, os, re, sys, xml.etree.ElementTree as ET
work = sys.argv[1]
truth = {(t["offset"], t["length"]) for t in json.load(open(os.path.join(work, "truth.json")))}

def measure(name):
    text = open(os.path.join(work, name + ".time")).read()
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", text)
    h, m, s = wall.groups()
    seconds = int(h or 0) * 3600 + int(m) * 60 + float(s)
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    return seconds, rss / 1024

def ours():
    finds = set()
    for line in open(os.path.join(work, "ours.out")):
        o = json.loads(line)
        if "offset" in o:
            finds.add((o["offset"], o["size"]))
    return finds

def photorec():
    finds = set()
    report = os.path.join(work, "photorec.1", "report.xml")
    if not os.path.exists(report):
        return finds
    strip = lambda tag: tag.rsplit("}", 1)[-1]
    for fo in ET.parse(report).getroot().iter():
        if strip(fo.tag) != "fileobject":
            continue
        size, offset = None, None
        for el in fo.iter():
            if strip(el.tag) == "filesize":
                size = int(el.text)
            if strip(el.tag) == "byte_run" and offset is None and "img_offset" in el.attrib:
                offset = int(el.attrib["img_offset"])
        if size is not None and offset is not None:
            finds.add((offset, size))
    return finds

def foremost():
    finds = set()
    for root, _, files in os.walk(os.path.join(work, "foremost")):
        for f in files:
            m = re.match(r"(\d+)\.", f)
            if m and root != os.path.join(work, "foremost"):
                finds.add((int(m.group(1)) * 512, os.path.getsize(os.path.join(root, f))))
    return finds

rows = []
for name, finds in (("halvora", ours()), ("photorec", photorec()), ("foremost", foremost())):
    seconds, rss = measure({"halvora": "ours"}.get(name, name))
    rows.append((name, seconds, rss, len(finds & truth), len(finds)))
print(f"\n{'tool':<10} {'seconds':>8} {'peak MiB':>9} {'exact':>7} {'of':>4} {'files out':>10}")
for name, seconds, rss, exact, total in rows:
    print(f"{name:<10} {seconds:8.2f} {rss:9.1f} {exact:7d} {len(truth):4d} {total:10d}")
base = rows[0][1]
for name, seconds, *_ in rows[1:]:
    print(f"halvora / {name} time: {base / seconds:.3f} (below 1.0 is faster)")
PY
