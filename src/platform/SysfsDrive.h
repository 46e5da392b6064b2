#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace halvora::platform {

// The readers below take the folder that stands for /sys, so tests can build
// a tree of their own.

// True when `name` is a whole disk the kernel lists in <sysfs>/block: a plain
// entry name (no path, not "." or ".."); partitions are not listed there.
bool isWholeDiskName(const std::string& name, const std::filesystem::path& sysfsRoot = "/sys");

// The disk utility's information about one whole disk, as a key/value tree:
// "MediaName", "BusProtocol", "SolidState", "Internal", "Ejectable",
// "WritableMedia", "TotalSize", "DeviceBlockSize", "Content" (partition-table
// type), "IORegistryEntryName" (the driver nearest to the disk),
// "DeviceTreePath" (the disk's sysfs path) and "DeviceNode" ("/dev/<name>"),
// each only where Linux has a value. `lsblkAnswer` is the JSON answer of
// runLsblkInfo (may be empty); sysfs fills in what it lacks. Null when
// neither knows the disk.
nlohmann::json driveInfoTree(const std::string& name, std::string_view lsblkAnswer,
                             const std::filesystem::path& sysfsRoot = "/sys");

// lsblk's answer for that one disk (columns NAME,MODEL,TRAN,ROTA,RM,HOTPLUG,
// RO,SIZE,LOG-SEC,PTTYPE); empty when lsblk fails or runs past 45 s.
std::string runLsblkInfo(const std::string& name);

// The NVMe controllers, in the shape of a system profile: {"nvme_controllers":
// [controller…]}, each controller with "_name", "model", "serial_number",
// "firmware_revision", "transport", "state", "address", "subsystem_nqn",
// "pcie_link_speed", "pcie_link_width" where readable, and "_items" holding
// one {"bsd_name": <disk>} per namespace disk.
nlohmann::json nvmeTree(const std::filesystem::path& sysfsRoot = "/sys");

// The USB devices that disks hang on: {"usb_devices": [device…]}, each the
// nearest USB device above a disk with "_name", "manufacturer", "product",
// "vendor_id", "product_id", "serial_number", "speed", "usb_version",
// "driver" (of the interface: "uas", "usb-storage") where readable, and
// "_items" holding one {"bsd_name": <disk>} per disk behind it.
nlohmann::json usbTree(const std::filesystem::path& sysfsRoot = "/sys");

}  // namespace halvora::platform
