#!/usr/bin/env python3
# Writes hand-made NTFS lister inputs (see SparseImage.h) that once broke the
# listing into the corpus folder, so that every run starts from them:
#   second-data: a file record with a non-resident unnamed data attribute of
#   131,072 bytes and then a resident one of 32, which listed the resident
#   size with the non-resident runs.
#   ntfs_cases.py CORPUS_DIR
import os
import struct
import sys

CLUSTER = 4096
RECORD = 1024


def record(base=0, in_use=False, folder=False):
    r = bytearray(RECORD)
    r[0:4] = b'FILE'
    struct.pack_into('<HHH', r, 4, 48, 0, 0)
    struct.pack_into('<H', r, 20, 56)
    r[22] = (1 if in_use else 0) | (2 if folder else 0)
    struct.pack_into('<Q', r, 32, base)
    struct.pack_into('<I', r, 56, 0xFFFFFFFF)
    return r


def append(r, attr):
    at = 56
    while struct.unpack_from('<I', r, at)[0] != 0xFFFFFFFF:
        at += struct.unpack_from('<I', r, at + 4)[0]
    r[at:at + len(attr)] = attr
    struct.pack_into('<I', r, at + len(attr), 0xFFFFFFFF)


def file_name(parent, name):
    value = struct.pack('<Q', parent) + bytes(56) + bytes([len(name), 1]) + name.encode('utf-16-le')
    a = bytearray((24 + len(value) + 7) // 8 * 8)
    struct.pack_into('<IIQIH', a, 0, 0x30, len(a), 0, len(value), 24)
    a[24:24 + len(value)] = value
    return a


def data(low, high, size, pairs):
    a = bytearray((64 + len(pairs) + 1 + 7) // 8 * 8)
    struct.pack_into('<II', a, 0, 0x80, len(a))
    a[8] = 1
    struct.pack_into('<QQH', a, 16, low, high, 64)
    struct.pack_into('<QQQ', a, 40, size, size, size)
    a[64:64 + len(pairs)] = pairs
    return a


def resident(value):
    a = bytearray((24 + len(value) + 7) // 8 * 8)
    struct.pack_into('<IIQIH', a, 0, 0x80, len(a), 0, len(value), 24)
    a[24:24 + len(value)] = value
    return a


def volume(records, blocks=64):
    image = bytearray(blocks * CLUSTER)
    image[3:11] = b'NTFS    '
    struct.pack_into('<HB', image, 11, 512, 8)
    struct.pack_into('<Q', image, 48, 4)
    image[64] = 0xF6
    mft = record(in_use=True)
    append(mft, data(0, 9, 40 * RECORD, bytes([0x11, 10, 4])))
    root = record(in_use=True, folder=True)
    append(root, file_name(5, '.'))
    for n, r in {0: mft, 5: root, **records}.items():
        at = 4 * CLUSTER + n * RECORD
        image[at:at + RECORD] = r
    return image


def sparse(image):
    blocks = len(image) // CLUSTER
    out = bytearray(struct.pack('<H', blocks))
    for b in range(blocks):
        chunk = image[b * CLUSTER:(b + 1) * CLUSTER]
        if any(chunk):
            out += struct.pack('<H', b) + chunk
    return bytes(out)


def second_data():
    r = record()
    append(r, file_name(5, 'two.bin'))
    append(r, data(0, 31, 32 * CLUSTER, bytes([0x11, 32, 20])))
    append(r, resident(b'x' * 32))
    return volume({24: r})


os.makedirs(sys.argv[1], exist_ok=True)
with open(os.path.join(sys.argv[1], 'second-data'), 'wb') as f:
    f.write(sparse(second_data()))
