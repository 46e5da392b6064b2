#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::platform {

// The type name of the file system that holds the open file `fd` ("ext4",
// "xfs", "msdos" for vfat, "exfat", "fuseblk" …); none when the system
// cannot say.
std::optional<std::string> fileSystemName(int fd);

// True for file systems with sparse files whose holes cost no space and read
// back as zeros.
bool hasSparseFiles(std::string_view name);

// The file-system type of the mount whose device is major:minor in a
// /proc/self/mountinfo text; none when no line matches.
std::optional<std::string> mountinfoType(std::string_view mountinfo, unsigned major, unsigned minor);

// The name for a statfs f_type magic number; empty for an unknown one.
std::string fileSystemNameForMagic(std::uint64_t magic);

}  // namespace halvora::platform
