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
if [ -z "$(ls -A "$out/corpus-ReadGptFuzz" 2>/dev/null)" ]; then
    mkdir -p "$out/corpus-ReadGptFuzz" "$out/corpus-DetectFileSystemFuzz" "$work/parts"
    if "$root/tests/analysis/make_partition_images.sh" "$work/parts" >/dev/null 2>&1; then
        for f in "$work"/parts/*.img; do
            head -c 65536 "$f" > "$out/corpus-ReadGptFuzz/$(basename "$f")"
        done
        for at in 1048576 9437184 26214400 42991616; do
            dd if="$work/parts/gpt.img" bs=4096 count=1 skip=$((at / 4096)) status=none \
                > "$out/corpus-DetectFileSystemFuzz/boot-$at"
        done
    fi
fi
