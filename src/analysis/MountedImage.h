#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace halvora::analysis {

struct MountAttach;

// Each file system mounted takes a loop device or a FUSE process of the
// system's: a table of a thousand entries must not take a thousand.
inline constexpr std::size_t kMaxMountedFileSystems = 16;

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

    // Attaches the image read-only and mounts its ext2/3/4, NTFS, exFAT and FAT
    // file systems read-only (nosuid, nodev, noexec), at most
    // kMaxMountedFileSystems of them (a note names the rest). As root through
    // loop devices, else through udisks. A partition's own loop device that
    // mounted nothing is let go before attach returns; a failure undoes
    // whatever was done.
    static MountAttach attach(const std::string& imagePath, bool german);
    // Unmounts, lets the devices go and removes the folders; none on
    // success, else the error text.
    static std::optional<std::string> detach(const MountedImage& image, bool german);
    // The record of a device attached before, rebuilt from the system's mount
    // table (for detaching by device name).
    static MountedImage forDevice(const std::string& device);
};

// What attach gives: the record, or the error text; with the record, notes
// on what was left unmounted.
struct MountAttach {
    std::optional<MountedImage> image;
    std::optional<std::string> error;
    std::vector<std::string> notes;
};

}  // namespace halvora::analysis
