/*
 * Reads and writes at given offsets while keeping the page cache out of the result. The
 * constructor tries to switch the descriptor to O_DIRECT; read and write pass their system call
 * through retried(), which falls back to cached transfers once a direct one is refused with
 * EINVAL. In cached mode they drop the range from the cache themselves. The atomic m_direct holds
 * the mode and only ever goes from true to false after construction.
 */
#include "platform/UncachedFile.h"

#include "platform/BlockDeviceSize.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace halvora::platform {

UncachedFile::UncachedFile(UniqueFd fd) : m_fd(std::move(fd))
{
    // F_SETFL sets the status flags as a whole, so the present ones are read first and kept.
    int flags = ::fcntl(m_fd.get(), F_GETFL);
    m_direct = flags >= 0 && ::fcntl(m_fd.get(), F_SETFL, flags | O_DIRECT) == 0;
}

bool UncachedFile::leaveDirectOnEinval(int err)
{
    // EINVAL in cached mode is a real error and is passed on. The exchange lets the switch happen
    // once per object, so retried() cannot loop forever.
    if (err != EINVAL || !m_direct.exchange(false))
        return false;
    int flags = ::fcntl(m_fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd.get(), F_SETFL, flags & ~O_DIRECT);
    return true;
}

template <typename Transfer> std::int64_t UncachedFile::retried(Transfer transfer, int& err, bool& wasDirect)
{
    for (;;) {
        // The mode is sampled once per round, so the caller's cache handling matches the transfer
        // that ran even if another thread switches the mode meanwhile.
        wasDirect = direct();
        ssize_t n = transfer(wasDirect);
        if (n >= 0) {
            err = 0;
            return n;
        }
        err = errno;
        if (!wasDirect || !leaveDirectOnEinval(err))
            return -1;
    }
}

std::int64_t UncachedFile::read(void* dst, std::size_t length, std::uint64_t offset, int& err)
{
    const auto off = static_cast<off_t>(offset);
    bool direct = false;
    std::int64_t n = retried(
        [&](bool isDirect) {
            // Pages already in memory would be served at memory speed, so they are dropped before
            // the read.
            if (!isDirect)
                ::posix_fadvise(m_fd.get(), off, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
            return ::pread(m_fd.get(), dst, length, off);
        },
        err, direct);
    // The check for n > 0 matters: a length of 0 means "to the end of the file" to posix_fadvise.
    if (!direct && n > 0)
        ::posix_fadvise(m_fd.get(), off, n, POSIX_FADV_DONTNEED);
    return n;
}

std::int64_t UncachedFile::write(const void* src, std::size_t length, std::uint64_t offset, int& err)
{
    const auto off = static_cast<off_t>(offset);
    bool direct = false;
    std::int64_t n = retried([&](bool) { return ::pwrite(m_fd.get(), src, length, off); }, err, direct);
    // A direct write has no cached pages to wait for or drop. In cached mode the wait must come
    // first, because dropping does not discard pages still being written.
    if (direct || n <= 0)
        return n;
    // Wait until the range is on the medium, or the figure would be the
    // speed of copying into memory.
    if (::sync_file_range(m_fd.get(), off, n,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
        // The data was accepted by pwrite, yet the call reports failure because it did not reach
        // the medium.
        err = errno;
        return -1;
    }
    ::posix_fadvise(m_fd.get(), off, n, POSIX_FADV_DONTNEED);
    return n;
}

bool UncachedFile::flush()
{
    // sync_file_range in write() neither writes metadata nor flushes the drive's own cache; fsync
    // covers the metadata too.
    return ::fsync(m_fd.get()) == 0;
}

std::optional<UncachedShape> UncachedFile::shape() const
{
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0)
        return std::nullopt;
    UncachedShape s;
    if (S_ISREG(st.st_mode)) {
        s.regularFile = true;
        s.bytes = static_cast<std::uint64_t>(st.st_size);
        return s;
    }
    int logical = 0;
    // st_size does not give a block device's size, so both figures are asked of the device; a
    // block size of zero or less counts as no answer.
    auto bytes = blockDeviceSize(m_fd.get());
    if (!bytes || ::ioctl(m_fd.get(), BLKSSZGET, &logical) != 0 || logical <= 0)
        return std::nullopt;
    s.bytes = static_cast<std::uint64_t>(*bytes);
    s.logicalBlock = static_cast<std::uint32_t>(logical);
    return s;
}

UniqueFd openForMeasuring(const char* path)
{
    // O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd) {
        int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

}  // namespace halvora::platform
