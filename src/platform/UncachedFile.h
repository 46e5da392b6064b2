#pragma once

#include "platform/UniqueFd.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace halvora::platform {

// What a measurement needs to know of an open drive or file.
struct UncachedShape {
    bool regularFile = false;
    std::uint64_t bytes = 0;         // file length, or device size
    std::uint32_t logicalBlock = 0;  // devices only
};

// A descriptor whose transfers bypass the page cache, so a speed measured
// on it is the medium's and not memory's. O_DIRECT where the file system
// takes it (buffers, offsets and lengths must then be aligned); where it is
// refused (tmpfs, some FUSE file systems) every transfer drops its range from
// the cache instead: reads before and after, writes once they reached the
// medium. `direct()` tells which of the two is in force.
class UncachedFile {
public:
    explicit UncachedFile(UniqueFd fd);

    // One positioned transfer: the bytes moved, or -1 with errno in `err`.
    std::int64_t read(void* dst, std::size_t length, std::uint64_t offset, int& err);
    std::int64_t write(const void* src, std::size_t length, std::uint64_t offset, int& err);
    // Flushes everything written to the medium; false when the system failed.
    bool flush();
    bool direct() const { return m_direct.load(std::memory_order_relaxed); }
    int fd() const { return m_fd.get(); }
    // None when fstat fails, or a device does not tell its size or block size.
    std::optional<UncachedShape> shape() const;

private:
    // A file system that wants other alignment than ours for direct
    // transfers: carry on cached with the cache dropped, never fail.
    bool leaveDirectOnEinval(int err);
    // Runs `transfer(direct)` until it is not refused for direct access;
    // `wasDirect` tells how the transfer that counted ran.
    template <typename Transfer> std::int64_t retried(Transfer transfer, int& err, bool& wasDirect);

    UniqueFd m_fd;
    std::atomic<bool> m_direct{false};
};

// Opens `path` read-only for a measurement. O_NONBLOCK keeps a FIFO from
// hanging the open and is cleared afterwards. errno tells why on failure.
UniqueFd openForMeasuring(const char* path);

}  // namespace halvora::platform
