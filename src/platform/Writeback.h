#pragma once

#include <cstdint>

namespace halvora::platform {

// Asks the kernel to start writing the cached pages of [offset, offset +
// length) of `fd` to the medium now, without waiting for them. A long run of
// buffered writes otherwise leaves its data in memory until the kernel's
// dirty limits or the next fsync, and that fsync then writes it all at once
// while nothing else happens. Where the file system has no such write-back
// (tmpfs) this does nothing. Crash safety still rests on fsync alone.
void startWriteback(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace halvora::platform
