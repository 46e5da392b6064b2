#pragma once

#include <cstdint>
#include <filesystem>

namespace halvora::test {

// Who owns a file and its permission bits, as lstat shows them.
struct Owner {
    std::uint32_t uid;
    std::uint32_t gid;
    unsigned mode;
    bool operator==(const Owner&) const = default;
};

// The owner of `path` (the link itself for a link); fails the current test
// when it cannot be looked at.
Owner ownerOf(const std::filesystem::path& path);

}  // namespace halvora::test
