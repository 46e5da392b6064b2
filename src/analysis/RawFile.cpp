#include "analysis/RawFile.h"

#include "platform/BlockDeviceSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace halvora::analysis {

std::optional<RawFile> RawFile::open(const std::string& path)
{
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    std::int64_t size = st.st_size;
    // A drive or a loop device has no length in its file status.
    if (S_ISBLK(st.st_mode)) {
        auto deviceSize = platform::blockDeviceSize(fd.get());
        if (!deviceSize)
            return std::nullopt;
        size = *deviceSize;
    }
    return RawFile(std::move(fd), size);
}

Bytes RawFile::read(std::int64_t offset, std::int64_t count)
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return {};
    std::int64_t n = std::min(count, m_size - offset);
    if (n > kDirectReadAbove)
        return readUncached(offset, n);
    auto cacheLen = static_cast<std::int64_t>(m_cache.size());
    bool served = m_cacheOff >= 0 && !m_cache.empty() && m_cacheOff <= offset && m_cacheOff + cacheLen >= offset + n;
    if (!served) {
        m_cache = readUncached(offset, std::min(m_size - offset, kCacheSize));
        m_cacheOff = offset;
        cacheLen = static_cast<std::int64_t>(m_cache.size());
    }
    std::int64_t rel = offset - m_cacheOff;
    if (rel >= cacheLen)
        return {};
    std::int64_t end = std::min(rel + n, cacheLen);
    return Bytes(m_cache.begin() + rel, m_cache.begin() + end);
}

Bytes RawFile::readUncached(std::int64_t offset, std::int64_t count) const
{
    Bytes out;
    readUncachedInto(offset, count, out);
    return out;
}

void RawFile::readUncachedInto(std::int64_t offset, std::int64_t count, Bytes& out) const
{
    if (offset < 0 || offset >= m_size || count <= 0) {
        out.clear();
        return;
    }
    std::int64_t n = std::min(count, m_size - offset);
    // Only grown storage gets zeroed; the read overwrites the rest.
    out.resize(static_cast<std::size_t>(n));
    out.resize(static_cast<std::size_t>(readUncachedTo(offset, n, out.data())));
}

std::int64_t RawFile::readUncachedTo(std::int64_t offset, std::int64_t count, std::uint8_t* dest) const
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return 0;
    std::int64_t n = std::min(count, m_size - offset);
    std::int64_t done = 0;
    while (done < n) {
        ssize_t r =
            ::pread(m_fd.get(), dest + done, static_cast<std::size_t>(n - done), static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += r;
    }
    return done;
}

void RawFile::adviseSequential() const
{
    ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void RawFile::prefetch(std::int64_t offset, std::int64_t count) const
{
    if (offset >= 0 && offset < m_size && count > 0)
        ::posix_fadvise(m_fd.get(), static_cast<off_t>(offset), static_cast<off_t>(std::min(count, m_size - offset)),
                        POSIX_FADV_WILLNEED);
}

platform::DataSeek RawFile::nextData(std::int64_t offset) const
{
    return platform::nextDataOffset(m_fd.get(), offset);
}

}  // namespace halvora::analysis
