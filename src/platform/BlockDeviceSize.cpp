/*
 * Checks that an open descriptor is a block device and asks the kernel for its size in bytes.
 */
#include "platform/BlockDeviceSize.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <limits>

namespace halvora::platform {

bool isBlockDevice(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode);
}

std::optional<std::int64_t> blockDeviceSize(int fd)
{
    if (!isBlockDevice(fd))
        return std::nullopt;
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0)
        return std::nullopt;
    // The kernel's figure is unsigned; above 2^63 - 1 the cast would give a negative size.
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

}  // namespace halvora::platform
