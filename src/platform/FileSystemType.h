#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::platform {

// The type name of the file system that holds the open file `fd`, in the
// names of fileSystemName ("ext4", "msdos" for FAT, "exfat", "fuseblk" …);
// none when the system cannot say.
std::optional<std::string> fileSystemNameOf(int fd);

// The name for a statfs f_type magic number; empty for an unknown one.
std::string fileSystemNameForMagic(std::uint64_t magic);

}  // namespace halvora::platform
