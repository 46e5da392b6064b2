#!/usr/bin/env python3
# Turns a volume image into a lister fuzz input (see SparseImage.h): its size
# in 4 KiB blocks and the first MAX blocks that hold anything.
#   sparse_input.py IMAGE OUT [MAX]
import sys

image, out = sys.argv[1], sys.argv[2]
limit = int(sys.argv[3]) if len(sys.argv) > 3 else 64
data = open(image, 'rb').read()
blocks = min((len(data) + 4095) // 4096, 16384)
parts = [blocks.to_bytes(2, 'little')]
kept = 0
for b in range(blocks):
    chunk = data[b * 4096:(b + 1) * 4096]
    if kept < limit and any(chunk):
        parts.append(b.to_bytes(2, 'little') + chunk)
        kept += 1
open(out, 'wb').write(b''.join(parts))
