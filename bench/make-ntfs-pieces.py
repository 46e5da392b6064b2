#!/usr/bin/env python3
# Writes a hand-made NTFS volume whose one file, many.bin, has PIECES
# one-cluster pieces of data behind an attribute list: 64 KiB records, each
# extension record holding 1,636 data attributes of 40 bytes.
#   make-ntfs-pieces.py IMAGE PIECES
import struct
import sys

CLUSTER, RECORD, PER_RECORD, TABLE_AT = 4096, 65536, 1636, 16


def record(base=0, in_use=False, folder=False):
    r = bytearray(RECORD)
    r[0:4] = b'FILE'
    struct.pack_into('<HHH', r, 4, 48, 0, 0)
    struct.pack_into('<H', r, 20, 56)
    r[22] = (1 if in_use else 0) | (2 if folder else 0)
    struct.pack_into('<Q', r, 32, base)
    return r


def put_attributes(r, attrs):
    at = 56
    for a in attrs:
        r[at:at + len(a)] = a
        at += len(a)
    struct.pack_into('<I', r, at, 0xFFFFFFFF)
    return r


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


def piece(vcn):
    a = bytearray(40)
    struct.pack_into('<II', a, 0, 0x80, 40)
    a[8] = 1
    struct.pack_into('<QQH', a, 16, vcn, vcn, 34)
    a[34:37] = bytes([0x11, 1, 10])
    return a


def attribute_list(refs):
    value = b''.join(struct.pack('<IHBBQQ', 0x80, 32, 0, 26, 0, ref) + bytes(8) for ref in refs)
    a = bytearray(24 + len(value))
    struct.pack_into('<IIQIH', a, 0, 0x20, len(a), 0, len(value), 24)
    a[24:] = value
    return a


def main():
    path, pieces = sys.argv[1], int(sys.argv[2])
    size = pieces * CLUSTER
    extensions = (pieces + PER_RECORD - 1) // PER_RECORD
    count = 25 + extensions
    clusters = count * RECORD // CLUSTER
    boot = bytearray(TABLE_AT * CLUSTER)
    boot[3:11] = b'NTFS    '
    struct.pack_into('<HB', boot, 11, 512, 8)
    struct.pack_into('<Q', boot, 48, TABLE_AT)
    boot[64] = 0xF0
    mft = put_attributes(record(in_use=True),
                         [data(0, clusters - 1, count * RECORD, bytes([0x24]) + struct.pack('<IH', clusters, TABLE_AT))])
    root = put_attributes(record(in_use=True, folder=True), [file_name(5, '.')])
    base = put_attributes(record(), [file_name(5, 'many.bin'), attribute_list(range(25, 25 + extensions))])
    with open(path, 'wb') as f:
        f.write(boot)
        for n in range(count):
            if n == 0:
                f.write(mft)
            elif n == 5:
                f.write(root)
            elif n == 24:
                f.write(base)
            elif n >= 25:
                first = (n - 25) * PER_RECORD
                vcns = range(first, min(pieces, first + PER_RECORD))
                f.write(put_attributes(record(base=24),
                                       [data(0, 0, size, bytes([0x11, 1, 10])) if v == 0 else piece(v) for v in vcns]))
            else:
                f.write(bytes(RECORD))


main()
