#!/usr/bin/env python3
"""Writes an image of one hostile carving pattern: a 512-byte period with a
header on every grid step whose walk or end search runs on through all later
ones (the same patterns as tests/analysis/HostileImages.h), the ftyp-and-free
pattern with one grown free box per MiB whose walks jump over the stretches
later walks step through and meet far on ("iso-jumps", as isoBoxesWithJumps
there), or random bytes ("clean") to compare with.

  make-hostile-image.py --list
  make-hostile-image.py KIND SIZE OUT [--grid-byte]

--grid-byte puts one byte before the image that picks the 512-byte grid, as
the whole-image fuzz target reads its input.
"""
import os
import random
import struct
import sys


def period(kind):
    p = bytearray(512)
    if kind == "jpeg-fill":
        p[:] = b"\xff" * 512
        p[1] = 0xD8
    elif kind == "jpeg-scan":
        p[0:6] = b"\xff\xd8\xff\xda\x00\x02"
    elif kind == "jpeg-app1":
        p[:] = b"\x41" * 512
        p[0:6] = b"\xff\xd8\xff\xe1\x01\xfc"
    elif kind == "png-text":
        p[:] = b"\x41" * 512
        p[0:8] = b"\x89PNG\r\n\x1a\n"
        p[8:16] = struct.pack(">I", 13) + b"IHDR"
        p[33:41] = struct.pack(">I", 475) + b"tEXt"
    elif kind == "gif-blocks":
        p[:] = b"\x20" * 512
        p[0:15] = b"GIF89a" + bytes([1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE])
        p[15] = 0xFF
        p[271] = 0xFF
    elif kind == "iso-free":
        p[0:16] = struct.pack(">I", 16) + b"ftypisom" + bytes(4)
        for at in range(16, 512, 8):
            p[at:at + 8] = struct.pack(">I", 8) + b"free"
    elif kind == "iso-jumps":
        return period("iso-free")
    elif kind == "rtf-open":
        p[:] = b"a" * 512
        p[0:7] = b"{\\rtf1 "
    elif kind == "zip-ends":
        p[:] = b"\x20" * 512
        p[0:30] = b"PK\x03\x04" + bytes(26)
        record = b"PK\x05\x06" + bytes(8) + struct.pack("<II", 5, 5) + bytes(2)
        for at in range(30, 512 - 21, 22):
            p[at:at + 22] = record
    else:
        raise SystemExit(f"unknown kind {kind}")
    return bytes(p)


KINDS = ["jpeg-fill", "jpeg-scan", "jpeg-app1", "png-text", "gif-blocks", "iso-free", "iso-jumps", "rtf-open",
         "zip-ends"]


def grow_free_boxes(f, base, size):
    """One free box per MiB grown by a random number of boxes, half of them
    by half a box more, so the walk lands between the boxes."""
    rng = random.Random(1)
    for _ in range(max(1, size >> 20)):
        box = 512 * rng.randrange(size // 512) + 16 + 8 * rng.randrange(62)
        boxes = 2 + rng.randrange(max(2, size // 32))
        f.seek(base + box)
        f.write(struct.pack(">I", 8 * boxes + rng.choice((0, 4))))


def main():
    if sys.argv[1:] == ["--list"]:
        print(" ".join(KINDS + ["clean"]))
        return
    kind, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    step = 64 << 20
    with open(out, "wb") as f:
        if "--grid-byte" in sys.argv[4:]:
            f.write(b"\x02")
        block = None if kind == "clean" else period(kind) * (step // 512)
        done = 0
        while done < size:
            n = min(step, size - done)
            f.write(os.urandom(n) if block is None else block[:n])
            done += n
        if kind == "iso-jumps":
            grow_free_boxes(f, 1 if "--grid-byte" in sys.argv[4:] else 0, size)


if __name__ == "__main__":
    main()
