#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/Bytes.h"
#include "platform/DataSeek.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::analysis {

// Read-only access to an image file or a block device. Two 4 MiB read windows
// serve the many small header reads of the parsers (two, so that a walk that
// runs far ahead does not evict the window at the candidates it came from);
// bulk reads go straight to the file. A read error is never reported as such:
// the caller just gets fewer bytes than it asked for. Not for use by two
// threads at once.
class RawFile {
public:
    static constexpr std::int64_t kCacheSize = 4 * 1024 * 1024;
    // Requests above this bypass the window so bulk reads neither evict it nor
    // get copied twice.
    static constexpr std::int64_t kDirectReadAbove = 2 * 1024 * 1024;

    // Opens read-only. None when the path cannot be opened or its size cannot
    // be learnt; no descriptor is left open then.
    static std::optional<RawFile> open(const std::string& path);

    std::int64_t size() const { return m_size; }
    int fd() const { return m_fd.get(); }

    // At most `count` bytes at `offset`, through the read windows.
    Bytes read(std::int64_t offset, std::int64_t count);
    // The same without a copy: at most min(count, kCacheSize) bytes inside a
    // window, valid until the next call on this file. Inline for the window
    // in use, which serves the walks' many small reads.
    ByteView view(std::int64_t offset, std::int64_t count)
    {
        const Window& w = m_windows[m_lastWindow];
        const auto len = static_cast<std::int64_t>(w.bytes.size());
        if (w.offset >= 0 && offset >= w.offset && count > 0 && count <= len && offset - w.offset <= len - count) {
            m_bytesServed += count;
            return ByteView(w.bytes.data() + (offset - w.offset), static_cast<std::size_t>(count));
        }
        return viewSlow(offset, count);
    }
    // At most `count` bytes at `offset`, straight from the file.
    Bytes readUncached(std::int64_t offset, std::int64_t count) const;
    // The same into `out`, whose storage is reused, so bulk loops need not
    // allocate and zero a fresh buffer for every chunk.
    void readUncachedInto(std::int64_t offset, std::int64_t count, Bytes& out) const;
    // The same into `dest`, which has room for `count` bytes; gives how many
    // were read, so a caller can fill a buffer it holds piece by piece.
    std::int64_t readUncachedTo(std::int64_t offset, std::int64_t count, std::uint8_t* dest) const;

    // Tells the kernel that the image will be read front to back, and to start
    // reading [offset, offset + count) in the background now, so that bulk
    // scans overlap their reads with their work. Hints only; nothing fails.
    void adviseSequential() const;
    void prefetch(std::int64_t offset, std::int64_t count) const;

    // Where the next byte holding data lies at or after `offset`, so that the
    // holes of sparse images need not be read.
    platform::DataSeek nextData(std::int64_t offset) const;

    // Image offset of the first byte of the window used last, -1 while both
    // are empty.
    std::int64_t cacheOffset() const { return m_windows[m_lastWindow].offset; }

    // What hostile input may cost is counted here: the bytes read from the
    // file so far, and the bytes handed to callers (copies and views).
    std::int64_t bytesRead() const { return m_bytesRead; }
    std::int64_t bytesServed() const { return m_bytesServed; }

private:
    struct Window {
        std::int64_t offset = -1;
        Bytes bytes;
    };
    RawFile(platform::UniqueFd fd, std::int64_t size) : m_fd(std::move(fd)), m_size(size) {}
    // The window holding [offset, offset + n), refilled from `offset` if neither does.
    const Window& windowFor(std::int64_t offset, std::int64_t n);
    ByteView viewSlow(std::int64_t offset, std::int64_t count);

    platform::UniqueFd m_fd;
    std::int64_t m_size = 0;
    Window m_windows[2];
    int m_lastWindow = 0;
    mutable std::int64_t m_bytesRead = 0;
    mutable std::int64_t m_bytesServed = 0;
};

}  // namespace halvora::analysis
