/*
 * Writes an output file front to back through one owned descriptor, with the kernel's file offset
 * as the only record of position. Writes and skips move that offset in file order, and settling
 * the length comes last because it makes the file end wherever the offset then stands.
 */
#include "analysis/OutFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace halvora::analysis {

std::optional<OutFile> OutFile::create(const std::filesystem::path& location)
{
    std::error_code ignored;
    if (location.has_parent_path())
        std::filesystem::create_directories(location.parent_path(), ignored);
    platform::UniqueFd fd(::open(location.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd)
        return std::nullopt;
    return OutFile(std::move(fd));
}

std::optional<OutFile> OutFile::createNew(int folderFd, const std::string& name, int& error)
{
    platform::UniqueFd fd(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    error = fd ? 0 : errno;
    if (!fd)
        return std::nullopt;
    return OutFile(std::move(fd));
}

bool OutFile::writeAll(std::span<const std::uint8_t> bytes)
{
    if (!m_fd)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(m_fd.get(), bytes.data() + done, bytes.size() - done);
        // A signal that came before any byte was written; the same range is tried again.
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 1)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool OutFile::skip(std::int64_t count)
{
    return m_fd && count >= 0 && ::lseek(m_fd.get(), static_cast<off_t>(count), SEEK_CUR) >= 0;
}

bool OutFile::settleLength()
{
    if (!m_fd)
        return false;
    // After 10 bytes written and 90 skipped the file still ends at 10; truncating to offset 100
    // makes it 100 long.
    off_t end = ::lseek(m_fd.get(), 0, SEEK_CUR);
    return end >= 0 && ::ftruncate(m_fd.get(), end) == 0;
}

}  // namespace halvora::analysis
