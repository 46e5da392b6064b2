#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::platform {

// The mount that holds a path, as /proc/self/mountinfo tells it.
struct VolumeMount {
    std::string fsType;  // "ext4", "vfat", "btrfs", …
    std::string source;  // "/dev/sdb1", "tmpfs", …

    bool operator==(const VolumeMount&) const = default;
};

// The line of a mountinfo text whose device field is "major:minor"; the last
// such line wins, as the newest mount hides older ones. None without a match.
std::optional<VolumeMount> findMount(std::string_view mountinfo, unsigned major, unsigned minor);

// The file-system name of the volume that holds `path`, in the names the
// start checks use ("msdos" for FAT, otherwise the kernel's own name:
// "ext4", "xfs", "exfat", "ntfs3", "fuseblk" …); empty when unknown.
std::string fileSystemName(const std::string& path);
// The same, with `mountinfo` as the mount table. Where no entry covers the
// path, the statfs magic number names the file system instead (one name for
// ext2, ext3 and ext4: "ext4"; "fuse" for every FUSE file system).
std::string fileSystemNameIn(std::string_view mountinfo, const std::string& path);

// True for file systems that keep holes in sparse files and read them back
// as zeros.
bool keepsSparseFiles(std::string_view fsName);

// Whether files on `fsName` keep a mode of their own. FAT, exFAT and NTFS
// take every file's mode from the mount, and FUSE file systems answer
// chmod as they like (fusefat: not at all).
bool keepsFileModes(std::string_view fsName);

// Free bytes for an unprivileged writer at the volume of `path`
// (statvfs: f_bavail × f_frsize); none when the call fails.
std::optional<std::uint64_t> freeBytes(const std::string& path);

// The whole physical drives ("sda", "nvme0n1") that the block device
// "major:minor" lives on, following partitions to their disk and
// device-mapper and md devices (LUKS, LVM, RAID) through their slaves.
// `sysRoot` is "/sys" except in tests.
std::vector<std::string> wholeDisksOf(const std::string& sysRoot, unsigned major, unsigned minor);

// The drives that hold the file system of `path`; empty when that cannot be
// told (tmpfs, network file systems).
std::vector<std::string> wholeDisksOfPath(const std::string& path);

// The drives of a device node such as "/dev/sda2" or "/dev/mapper/x"; empty
// when it is not a block device.
std::vector<std::string> wholeDisksOfDevice(const std::string& devicePath);

}  // namespace halvora::platform
