#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::platform {

// The machine's physical drives in the key/value shape the drive list reads:
// `list` holds "AllDisksAndPartitions", an array of disk dictionaries
// ("DeviceIdentifier", "Size", "Partitions", "MountPoint"), each partition a
// dictionary of "DeviceIdentifier", "Size", "Content", "VolumeName" and
// "MountPoint". `info` holds per whole-disk id "MediaName", "BusProtocol",
// "SolidState" and "Internal", each only when the system knows it.
struct DiskTree {
    nlohmann::json list;                         // null when the answer was unusable
    std::map<std::string, nlohmann::json> info;  // a disk without an entry has no info
};

// Builds the tree from the JSON answer of
// `lsblk -J -b -o NAME,SIZE,TYPE,MODEL,TRAN,ROTA,RM,HOTPLUG,FSTYPE,LABEL,PARTTYPENAME,MOUNTPOINTS`.
// Only whole disks (type "disk", no zram or ram disks) with their partitions;
// a partition counts as mounted when it or anything stacked on it (LUKS,
// LVM) has a mount point.
DiskTree parseLsblk(std::string_view json);

// The drive-list facts of one lsblk device entry: "MediaName", "BusProtocol"
// ("NVMe", "USB", "SATA", "VirtIO" …), "SolidState" (not rotational) and
// "Internal" (not removable, not hot-plugged, not on USB), each when known.
nlohmann::json lsblkDiskInfo(const nlohmann::json& device);

// A flag column of an lsblk entry; older lsblk versions write "1"/"0" where
// newer ones write booleans. None when absent or of another kind.
std::optional<bool> lsblkFlag(const nlohmann::json& device, const char* key);

// A number column of an lsblk entry (bytes with -b), also when written as a
// decimal string; a negative number counts as 0. None when absent or unreadable.
std::optional<std::uint64_t> lsblkNumber(const nlohmann::json& device, const char* key);

// Runs lsblk with the columns above for all disks; none when lsblk cannot be
// started. Blocks until it has ended.
std::optional<std::string> runLsblk();

}  // namespace halvora::platform
