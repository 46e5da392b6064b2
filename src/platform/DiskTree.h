#pragma once

#include <nlohmann/json.hpp>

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

// Runs lsblk with the columns above for all disks; none when lsblk cannot be
// started. Blocks until it has ended.
std::optional<std::string> runLsblk();

}  // namespace halvora::platform
