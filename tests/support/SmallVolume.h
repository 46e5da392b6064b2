#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace halvora::test {

// A small tmpfs of `size` ("1m") for cases of a full destination; needs
// root. mounted() is false where it could not be had.
class SmallVolume {
public:
    explicit SmallVolume(const std::string& size);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    bool m_mounted = false;
};

}  // namespace halvora::test
