#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::platform {

// One mounted file system on a drive: the device node and where it is mounted.
struct MountedVolume {
    std::string device;  // "/dev/sdb1", "/dev/mapper/luks-…"
    std::string mountPoint;

    bool operator==(const MountedVolume&) const = default;
};

// Every mount of the drive in the answer of
// `lsblk -J -o NAME,PATH,MOUNTPOINTS /dev/<disk>`: the disk itself, its
// partitions and whatever is stacked on them (LUKS, LVM). Deepest first, so
// a file system is unmounted before the one it sits on.
std::vector<MountedVolume> mountedVolumes(std::string_view lsblkJson);

// Unmounts every mounted file system of the whole drive `diskId` ("sdb",
// "nvme0n1"): with `umount` when this process is root, else through
// udisksctl. The answer is what the tools said, one line per volume,
// including their error texts; it is never empty. Our own words (a tool
// that cannot be started or does not answer in time) are German when
// `german` says so. Each tool gets kUnmountLimit: a dying drive can hang an
// unmount for good.
std::string unmountDisk(const std::string& diskId, bool german = false);

inline constexpr std::chrono::seconds kUnmountLimit{60};

// A kernel device name as the drive list gives it: letters, digits, "-" and
// "_" only, so it can never reach outside /dev.
bool isPlainDeviceName(std::string_view id);

}  // namespace halvora::platform
