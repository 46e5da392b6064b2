#!/usr/bin/env bash
# Builds partitioned images with real file systems for the partition tests:
#   gpt.img     GPT with FAT16, NTFS, exFAT and ext4 partitions
#   backup.img  the same with sectors 0-33 zeroed (only the backup GPT is left)
#   primary-array-zeroed.img, primary-count.img, primary-header-crc.img
#               gpt.img with its primary table damaged three ways, the backup intact
#   mbr.img     MBR with an NTFS primary, an extended partition and a FAT16 logical one
#   fat.img     a FAT16 volume without a partition table
#   4kn.img     GPT written through a loop device with 4096-byte sectors (root only)
# usage: make_partition_images.sh OUTDIR
set -euo pipefail
out=$1
cd "$out"
export MTOOLS_SKIP_CHECK=1
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; }; }

# Writes a file system made in its own file into an image at a sector offset.
place() {  # image part.img start-sector
    dd if="$2" of="$1" bs=512 seek="$3" conv=notrunc status=none
    rm -f "$2"
}

truncate -s 64M gpt.img
quiet sgdisk -n 1:2048:+8M -t 1:EF00 -c 1:"EFI System" \
    -n 2:0:+16M -t 2:0700 -c 2:"Data part" \
    -n 3:0:+16M -t 3:0700 -c 3:"exFAT part" \
    -n 4:0:+16M -t 4:8300 -c 4:"Linux" gpt.img
quiet mkfs.vfat --offset=2048 -F 16 -s 2 gpt.img 8192
truncate -s 16M p2.img && quiet mkntfs -F -Q -L NTVOL -s 512 -c 4096 -p 18432 p2.img && place gpt.img p2.img 18432
truncate -s 16M p3.img && quiet mkfs.exfat p3.img && place gpt.img p3.img 51200
quiet mke2fs -F -t ext4 -E offset=$((83968 * 512)) gpt.img 16M

cp gpt.img backup.img
dd if=/dev/zero of=backup.img bs=512 count=34 conv=notrunc status=none

# Damaged primaries: the entry array zeroed (only its checksum fails), the
# entry count 0xFFFFFFFF (the header's checksum fails and the count is out of
# range), one byte of the header's own checksum changed.
cp gpt.img primary-array-zeroed.img
dd if=/dev/zero of=primary-array-zeroed.img bs=512 seek=2 count=32 conv=notrunc status=none
cp gpt.img primary-count.img
printf '\377\377\377\377' | dd of=primary-count.img bs=1 seek=$((512 + 80)) conv=notrunc status=none
cp gpt.img primary-header-crc.img
printf '\125' | dd of=primary-header-crc.img bs=1 seek=$((512 + 16)) conv=notrunc status=none

truncate -s 64M mbr.img
printf 'label: dos\nstart=2048, size=16384, type=7\nstart=20480, size=100000, type=5\nstart=22528, size=32768, type=7\n' \
    | quiet sfdisk -q mbr.img
truncate -s 8M p1.img && quiet mkntfs -F -Q -s 512 -c 4096 -p 2048 p1.img && place mbr.img p1.img 2048
quiet mkfs.vfat --offset=22528 -F 16 mbr.img 16384

truncate -s 16M fat.img
quiet mkfs.vfat -F 16 fat.img

if [ "$(id -u)" = 0 ] && command -v losetup >/dev/null; then
    truncate -s 64M 4kn.img
    if lo=$(losetup -b 4096 -f --show 4kn.img 2>/dev/null); then
        trap 'losetup -d "$lo"' EXIT
        quiet sgdisk -n 1:256:+8M -t 1:8300 -c 1:"Four K" -n 2:0:+16M -t 2:0700 "$lo"
        sync
        losetup -d "$lo"
        trap - EXIT
        quiet mke2fs -F -t ext4 -b 4096 -E offset=$((256 * 4096)) 4kn.img 8M
    else
        rm -f 4kn.img
    fi
fi
