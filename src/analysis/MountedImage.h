#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvora::analysis {

struct MountAttach;

// An image attached to the system read-only, with the folders its file
// systems were mounted in.
struct MountedImage {
    std::string id;         // fresh random UUID per attach
    std::string imagePath;  // as it was passed to attach
    std::string device;     // the whole-image device that detach lets go
    std::vector<std::string> mountPoints;
    // Extra devices made for single partitions when the kernel made no
    // partition nodes; detach lets them go too.
    std::vector<std::string> partitionDevices;

    // Attaches the image read-only and mounts every ext2/3/4, NTFS, exFAT and
    // FAT file system on it read-only (nosuid, nodev, noexec). As root through
    // loop devices, else through udisks. A failure undoes whatever was done.
    static MountAttach attach(const std::string& imagePath, bool german);
    // Unmounts, lets the devices go and removes the folders; none on
    // success, else the error text.
    static std::optional<std::string> detach(const MountedImage& image, bool german);
    // The record of a device attached before, rebuilt from the system's mount
    // table (for detaching by device name).
    static MountedImage forDevice(const std::string& device);
};

// What attach gives: the record, or the error text.
struct MountAttach {
    std::optional<MountedImage> image;
    std::optional<std::string> error;
};

}  // namespace halvora::analysis
