#pragma once

// An in-memory file that fuzz inputs are written into, so the engines read
// them through their real RawFile path.
#include "analysis/RawFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace halvora::fuzz {

// A folder of this process for what a target writes, emptied when first
// asked for; one per target (the first name asked for is kept).
inline const std::filesystem::path& scratchFolder(const std::string& name)
{
    static const std::filesystem::path dir = [&] {
        std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("halvora-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

class FuzzImage {
public:
    FuzzImage()
    {
        m_fd = ::memfd_create("halvora-fuzz", 0);
        if (m_fd < 0)
            std::abort();
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    // Replaces the contents; `size` may exceed the data (the rest reads as zeros).
    const std::string& write(const std::uint8_t* data, std::size_t n, std::size_t size)
    {
        if (::ftruncate(m_fd, 0) != 0 || (n > 0 && ::pwrite(m_fd, data, n, 0) != static_cast<ssize_t>(n)) ||
            ::ftruncate(m_fd, static_cast<off_t>(size < n ? n : size)) != 0)
            std::abort();
        return m_path;
    }

    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace halvora::fuzz
