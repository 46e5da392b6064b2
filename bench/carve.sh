#!/usr/bin/env bash
# Carving speed and exactness against its peers, all in one run on one image:
# halvora-analyze carve vs PhotoRec (paranoid search) vs foremost. The image is
# random data with copies of every carved sample kind at known offsets
# (tests/analysis/make_carve_samples.py). The page cache is dropped before
# each tool. Prints wall time, peak memory and how many known files each tool
# found at their offset with their exact length.
#
#   bench/carve.sh [BUILD_DIR] [WORK_DIR]
#
# Needs root (drop_caches), BENCH_BYTES plus room for the finds free in
# WORK_DIR, and the Debian packages testdisk (photorec), foremost, time,
# libjpeg-turbo-progs, webp and 7zip. Tunables (environment):
#   BENCH_BYTES   image size               (default 4294967296, 4 GiB)
#   BENCH_COPIES  copies of the sample set (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/release}")
work=${2:-}
size=${BENCH_BYTES:-4294967296}
copies=${BENCH_COPIES:-3}
analyze=$build/tools/halvora-analyze/halvora-analyze
[ -x "$analyze" ] || { echo "bench: $analyze is not built (scripts/build $build)" >&2; exit 1; }
for tool in photorec foremost /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "bench: needs root to drop the page cache" >&2; exit 1; }

if [ -z "$work" ]; then
  work=$(mktemp -d /var/tmp/halvora-carve-bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
img=$work/carve.img

echo "== building a $size-byte image of random data with $copies copies of each sample"
if [ ! -f "$img" ] || [ "$(stat -c %s "$img")" != "$size" ]; then
  head -c "$size" /dev/urandom > "$img"
fi
python3 tests/analysis/make_carve_samples.py "$work" --size "$size" --copies "$copies" --keep-filler

drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }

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
