#!/usr/bin/env python3
"""Writes a sparse FAT32 image whose folders hold many deleted entries.

    make-fat32-deleted.py OUT.img ENTRIES [FOLDERS]

512 MiB volume, 4 KiB clusters, one FAT. The root holds FOLDERS present
folders (default 32); each folder holds its share of deleted 8.3 entries of
1000 bytes each, all pointing at free clusters, after its "." and "..".
"""
import struct
import sys

out, total = sys.argv[1], int(sys.argv[2])
folders = int(sys.argv[3]) if len(sys.argv) > 3 else 32

BPS, SPC, RESERVED = 512, 8, 32
TOTAL_SECTORS = 512 * 1024 * 1024 // BPS
CLUSTER = BPS * SPC
clusters_guess = TOTAL_SECTORS // SPC
FAT_SECTORS = (clusters_guess * 4 + BPS - 1) // BPS
DATA_SECTOR = RESERVED + FAT_SECTORS
CLUSTERS = (TOTAL_SECTORS - DATA_SECTOR) // SPC
assert CLUSTERS >= 65525

per_folder = [total // folders + (1 if i < total % folders else 0) for i in range(folders)]

def cluster_offset(c):
    return (DATA_SECTOR + (c - 2) * SPC) * BPS

boot = bytearray(512)
boot[0:3] = b"\xEB\x58\x90"
boot[3:11] = b"HALVBNCH"
struct.pack_into("<HBHBHHBHHHII", boot, 11, BPS, SPC, RESERVED, 1, 0, 0, 0xF8, 0, 63, 255, 0, TOTAL_SECTORS)
struct.pack_into("<IHHIHH", boot, 36, FAT_SECTORS, 0, 0, 2, 1, 6)
boot[64] = 0x80
boot[66] = 0x29
struct.pack_into("<I", boot, 67, 0x12345678)
boot[71:82] = b"BENCH      "
boot[82:90] = b"FAT32   "
boot[510:512] = b"\x55\xAA"

fsinfo = bytearray(512)
struct.pack_into("<I", fsinfo, 0, 0x41615252)
struct.pack_into("<I", fsinfo, 484, 0x61417272)
struct.pack_into("<II", fsinfo, 488, 0xFFFFFFFF, 0xFFFFFFFF)
fsinfo[510:512] = b"\x55\xAA"

fat = bytearray(FAT_SECTORS * BPS)
def set_fat(c, v):
    struct.pack_into("<I", fat, 4 * c, v)
set_fat(0, 0x0FFFFFF8)
set_fat(1, 0x0FFFFFFF)

def entry(name11, attr, cluster, size):
    e = bytearray(32)
    e[0:11] = name11
    e[11] = attr
    struct.pack_into("<H", e, 20, cluster >> 16)
    struct.pack_into("<HHHI", e, 22, 0x7C00, 0x5A21, cluster & 0xFFFF, size)
    return e

next_cluster = 2
def allocate(n):
    global next_cluster
    first = next_cluster
    for c in range(first, first + n):
        set_fat(c, c + 1 if c + 1 < first + n else 0x0FFFFFFF)
    next_cluster += n
    return first

root_bytes = 32 * (folders + 1)
root_cluster = allocate((root_bytes + CLUSTER - 1) // CLUSTER)
layout = []
for i, count in enumerate(per_folder):
    size = 32 * (count + 2)
    layout.append(allocate((size + CLUSTER - 1) // CLUSTER))
free_cluster = next_cluster + 10

with open(out, "wb") as f:
    f.truncate(TOTAL_SECTORS * BPS)
    f.seek(0); f.write(boot)
    f.seek(BPS); f.write(fsinfo)
    f.seek(6 * BPS); f.write(boot)
    root = bytearray()
    for i, first in enumerate(layout):
        root += entry(b"D%02d        " % i, 0x10, first, 0)
    f.seek(cluster_offset(root_cluster)); f.write(root)
    for i, (first, count) in enumerate(zip(layout, per_folder)):
        d = bytearray()
        d += entry(b".          ", 0x10, first, 0)
        d += entry(b"..         ", 0x10, 0, 0)
        one = bytearray(32 * count)
        for k in range(count):
            e = entry(b"\xE5%07d" % k + b"BIN", 0x20, free_cluster + (k % 1000), 1000)
            one[32 * k:32 * k + 32] = e
        d += one
        f.seek(cluster_offset(first)); f.write(d)
    f.seek(RESERVED * BPS); f.write(fat)
