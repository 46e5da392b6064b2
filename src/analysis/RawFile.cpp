/*
 * Serves reads of an image by position, clipped to the length learnt when it was opened. Small
 * requests that the window in use does not cover go through viewSlow() and windowFor(), which
 * refills one of the two windows; refills and large requests end in readUncachedTo(), which loops
 * over pread. The windows and byte counters are shared state, and a refill overwrites the bytes an
 * earlier view may point at.
 */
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

const RawFile::Window& RawFile::windowFor(std::int64_t offset, std::int64_t n)
{
    for (int k = 0; k < 2; ++k) {
        const Window& w = m_windows[k];
        auto len = static_cast<std::int64_t>(w.bytes.size());
        // A read error can leave a window shorter than was asked for, so its real byte count
        // decides; an empty one never matches and is read again.
        if (w.offset >= 0 && !w.bytes.empty() && w.offset <= offset && w.offset + len >= offset + n) {
            m_lastWindow = k;
            return w;
        }
    }
    // The window not used last is refilled, so the one in use stays.
    m_lastWindow = 1 - m_lastWindow;
    Window& w = m_windows[m_lastWindow];
    // The refill starts at the wanted offset itself, so a later request even one byte lower misses
    // this window. Near the image end it is short: at 7 MiB of a 10 MiB image it holds 3 MiB.
    readUncachedInto(offset, std::min(m_size - offset, kCacheSize), w.bytes);
    m_bytesServed -= static_cast<std::int64_t>(w.bytes.size());  // counted when handed out
    w.offset = offset;
    return w;
}

Bytes RawFile::read(std::int64_t offset, std::int64_t count)
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return {};
    std::int64_t n = std::min(count, m_size - offset);
    if (n > kDirectReadAbove)
        return readUncached(offset, n);
    // At most 2 MiB gets here, which fits a 4 MiB window, so the view is not cut by kCacheSize.
    ByteView v = view(offset, n);
    return Bytes(v.begin(), v.end());
}

ByteView RawFile::viewSlow(std::int64_t offset, std::int64_t count)
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return {};
    std::int64_t n = std::min({count, m_size - offset, kCacheSize});
    const Window& w = windowFor(offset, n);
    std::int64_t rel = offset - w.offset;
    auto len = static_cast<std::int64_t>(w.bytes.size());
    if (rel >= len)
        return {};
    // After a short refill the view shrinks too: 512 bytes wanted and 100 read give a view of 100.
    std::int64_t end = std::min(rel + n, len);
    m_bytesServed += end - rel;
    return ByteView(w.bytes.data() + rel, static_cast<std::size_t>(end - rel));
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
    // Trims to what was really read, so a failed read leaves no stale bytes of the reused buffer
    // behind.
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
    m_bytesRead += done;
    m_bytesServed += done;
    return done;
}

void RawFile::adviseSequential() const
{
    ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void RawFile::prefetch(std::int64_t offset, std::int64_t count) const
{
    // posix_fadvise takes a length of 0 as "to the end of the file", so an empty request must not
    // reach it.
    if (offset >= 0 && offset < m_size && count > 0)
        ::posix_fadvise(m_fd.get(), static_cast<off_t>(offset), static_cast<off_t>(std::min(count, m_size - offset)),
                        POSIX_FADV_WILLNEED);
}

platform::DataSeek RawFile::nextData(std::int64_t offset) const
{
    return platform::nextDataOffset(m_fd.get(), offset);
}

}  // namespace halvora::analysis
