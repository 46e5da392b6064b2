#pragma once

#include <cstdint>
#include <optional>

namespace halvora::platform {

// Size in bytes of the block device open on `fd` (a drive, a partition, an
// image attached as a loop device). fstat reports 0 for those, so the kernel's
// own figure is asked. None when `fd` is not a block device or the kernel does
// not answer.
std::optional<std::int64_t> blockDeviceSize(int fd);

// True when `fd` is open on a block device.
bool isBlockDevice(int fd);

}  // namespace halvora::platform
