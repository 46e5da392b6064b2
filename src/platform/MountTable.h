#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvora::platform {

struct MountEntry {
    std::string mountPoint;
    std::string source;  // device node, or what a FUSE file system calls itself
    std::string fsType;
    std::string options;  // the mount's own flags: "ro,nosuid,nodev,noexec,relatime"
};

// The mounts of /proc/self/mountinfo text, in its order, with the kernel's
// octal escapes (\040 for a blank ...) undone. Malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The mounts of this process's mount namespace now.
std::vector<MountEntry> currentMounts();

}  // namespace halvora::platform
