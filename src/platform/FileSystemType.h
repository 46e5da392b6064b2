#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::platform {

// The type name of the file system that holds the open file `fd`, in the
// names of fileSystemName ("ext4", "msdos" for FAT, "exfat", "fuseblk" …);
// none when the system cannot say.
std::optional<std::string> fileSystemNameOf(int fd);

// The name for a statfs f_type magic number; empty for an unknown one.
std::string fileSystemNameForMagic(std::uint64_t magic);

// Whether the text of /proc/filesystems lists `name` (with or without its
// "nodev" mark).
bool listsFileSystem(std::string_view procFilesystems, std::string_view name);
// Whether a modules.dep text of a kernel names the module
// `name` ("kernel/fs/fat/vfat.ko.xz: …" for "vfat").
bool listsModule(std::string_view modulesText, std::string_view name);

// Whether the running kernel mounts `name` itself: it is in /proc/filesystems,
// or a module of the running kernel the first mount loads.
bool kernelMounts(const std::string& name);

}  // namespace halvora::platform
