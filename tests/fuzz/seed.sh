#!/usr/bin/env bash
# Fills empty fuzz corpora with real samples: every carved kind (prefixed by
# its signature's index) and the first 64 KiB of partitioned images.
# usage: tests/fuzz/seed.sh OUTDIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$(ls -A "$out/corpus-MeasureHitFuzz" 2>/dev/null)" ] && command -v python3 >/dev/null; then
    mkdir -p "$out/corpus-MeasureHitFuzz"
    if python3 "$root/tests/analysis/make_carve_samples.py" "$work/carve" >/dev/null 2>&1; then
        for f in "$work"/carve/samples/*.*; do
            case ${f##*.} in
                jpg) i=0 ;; png) i=1 ;; gif) i=2 ;; bmp) i=3 ;; mp4|mov|heic) i=4 ;; wav|avi|webp) i=5 ;;
                pdf) i=6 ;; zip|docx|epub) i=7 ;; rtf) i=8 ;; sqlite) i=9 ;; 7z) i=10 ;; *) continue ;;
            esac
            { printf "\\x$(printf %02x "$i")"; head -c 65000 "$f"; } > "$out/corpus-MeasureHitFuzz/$(basename "$f")"
        done
    fi
fi
# The whole-image carve gets the start of the sample image and short runs of
# the hostile header patterns (tests/analysis/HostileImages.h), grid 512.
if [ -z "$(ls -A "$out/corpus-CarveImageFuzz" 2>/dev/null)" ] && command -v python3 >/dev/null; then
    mkdir -p "$out/corpus-CarveImageFuzz"
    if [ -f "$work/carve/carve.img" ]; then
        { printf '\x02'; head -c 200000 "$work/carve/carve.img"; } > "$out/corpus-CarveImageFuzz/samples"
    fi
    for kind in $(python3 "$root/bench/make-hostile-image.py" --list); do
        python3 "$root/bench/make-hostile-image.py" "$kind" 16384 "$work/$kind" --grid-byte
        cp "$work/$kind" "$out/corpus-CarveImageFuzz/$kind"
    done
fi
if [ -z "$(ls -A "$out/corpus-ReadGptFuzz" 2>/dev/null)" ]; then
    mkdir -p "$out/corpus-ReadGptFuzz" "$out/corpus-DetectFileSystemFuzz" "$work/parts"
    if "$root/tests/analysis/make_partition_images.sh" "$work/parts" >/dev/null 2>&1; then
        for f in "$work"/parts/*.img; do
            head -c 65536 "$f" > "$out/corpus-ReadGptFuzz/$(basename "$f")"
        done
        # A whole disk of 64 KiB: both tables with their checksums right, so
        # mutations reach the choice between primary and backup.
        truncate -s 64K "$work/small.img"
        if sgdisk -a 1 -n 1:34:60 -t 1:8300 -n 2:61:94 -t 2:0700 "$work/small.img" >/dev/null 2>&1; then
            cp "$work/small.img" "$out/corpus-ReadGptFuzz/small-both-tables.img"
            dd if=/dev/zero of="$work/small.img" bs=512 seek=2 count=32 conv=notrunc status=none
            cp "$work/small.img" "$out/corpus-ReadGptFuzz/small-primary-array-zeroed.img"
        fi
        for at in 1048576 9437184 26214400 42991616; do
            dd if="$work/parts/gpt.img" bs=4096 count=1 skip=$((at / 4096)) status=none \
                > "$out/corpus-DetectFileSystemFuzz/boot-$at"
        done
    fi
fi
# The listers get real volumes made by the fixture scripts; the exFAT and
# NTFS ones mount over FUSE and are left out where that is missing.
fixtures=$root/tests/analysis/fixtures
seed_volume() {  # corpus name script [args...]
    local corpus=$out/corpus-$1 name=$2; shift 2
    mkdir -p "$corpus"
    if "$fixtures/$1" "$work/$name.img" "${@:2}" >/dev/null 2>&1; then
        python3 "$root/tests/fuzz/sparse_input.py" "$work/$name.img" "$corpus/$name"
    fi
}
if [ -z "$(ls -A "$out/corpus-FATListerFuzz" 2>/dev/null)" ] && command -v python3 >/dev/null; then
    seed_volume FATListerFuzz floppy make-floppy.sh
    for w in 12 16 32; do seed_volume FATListerFuzz "fat$w" make-fat.sh "$w"; done
fi
if [ -z "$(ls -A "$out/corpus-ExFATListerFuzz" 2>/dev/null)" ] && command -v python3 >/dev/null; then
    seed_volume ExFATListerFuzz exfat make-exfat.sh
fi
if [ -z "$(ls -A "$out/corpus-NTFSListerFuzz" 2>/dev/null)" ] && command -v python3 >/dev/null; then
    seed_volume NTFSListerFuzz ntfs make-ntfs.sh
fi
# Inputs that once broke the NTFS lister go in every time, also into a
# corpus that is already there.
if command -v python3 >/dev/null; then
    python3 "$root/tests/fuzz/ntfs_cases.py" "$out/corpus-NTFSListerFuzz"
fi
# The writer: data, holes, a run past the image end, one near the end of the
# offset range, folders with "..", and resident data, over a 4 KiB image.
if [ -z "$(ls -A "$out/corpus-RecoveredFileWriterFuzz" 2>/dev/null)" ] && command -v python3 >/dev/null; then
    mkdir -p "$out/corpus-RecoveredFileWriterFuzz"
    python3 - "$out/corpus-RecoveredFileWriterFuzz" <<'PY'
import sys, os
d = sys.argv[1]
def run(flags, off, length):
    return bytes([flags]) + off.to_bytes(5, 'little') + length.to_bytes(5, 'little')
def case(name, runs, size, path, fname, resident=b''):
    body = bytes([len(runs)]) + b''.join(runs) + size.to_bytes(6, 'little')
    body += bytes([len(path)]) + path + bytes([len(fname)]) + fname + bytes([len(resident)]) + resident
    image = bytes((i * 7) % 251 for i in range(4096))
    open(os.path.join(d, name), 'wb').write(body + image)
case('data', [run(0, 0, 100), run(0, 2000, 300)], 400, b'docs/sub', b'a.txt')
case('holes', [run(0, 0, 10), run(1, 0, 1 << 30), run(0, 10, 10)], (1 << 30) + 20, b'', b'h.bin')
case('past-end', [run(4, 4000, 1 << 20)], 1 << 40, b'x/../y', b'..')
case('range-end', [run(2, 0, 4096)], 4096, b'/', b'n')
case('resident', [], 5, b'r', b'r.bin', b'1234567')
PY
fi
