#!/usr/bin/env bash
# Builds the libFuzzer targets with clang against the analysis sources they
# exercise (compiled once, linked into each target).
# usage: tests/fuzz/build.sh [OUTDIR]   (default build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out/obj"
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$root/src" -I"$root/tests/fuzz")
sources=(analysis/ByteReaders analysis/RawFile analysis/FileSig analysis/LengthFinders analysis/WalkMemo
         analysis/MarkerSearch analysis/RtfEnds analysis/ZipEnds analysis/CarveEngine
         analysis/FileSystemDetection analysis/Gpt analysis/PartitionFinder analysis/JobControl
         analysis/EntrySink analysis/ListingPieces analysis/TablePages analysis/ClusterSet
         analysis/FATLister analysis/ExFATLister analysis/NTFSLister
         analysis/OutFile analysis/RecoveredFileWriter analysis/RecoveredNames
         platform/DataSeek platform/BlockDeviceSize platform/Uuid platform/UniqueFd)
objects=()
for s in "${sources[@]}"; do
    o=$out/obj/${s//\//_}.o
    objects+=("$o")
    "$cxx" "${flags[@]}" -c "$root/src/$s.cpp" -o "$o" &
done
wait
for target in MeasureHitFuzz CarveImageFuzz DetectFileSystemFuzz ReadGptFuzz FATListerFuzz ExFATListerFuzz NTFSListerFuzz \
              RecoveredFileWriterFuzz; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/tests/fuzz/$target.cpp" "${objects[@]}" -o "$out/$target" &
done
wait
