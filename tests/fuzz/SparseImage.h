#pragma once

// Fuzz inputs for the listers: a real volume is mostly empty, with its
// structures megabytes apart (an exFAT FAT at 1 MiB, its heap at 2 MiB), so
// an input names the image size and the 4 KiB blocks that hold anything:
//   u16 size in blocks (little-endian, at most 16384: 64 MiB)
//   then blocks: u16 block number, 4096 bytes (the last may be short)
// Every other byte of the image reads as zero.
#include "FuzzImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace halvora::fuzz {

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kMaxBlocks = 16384;

inline const std::string& writeSparse(FuzzImage& image, const std::uint8_t* data, std::size_t n)
{
    std::size_t blocks = n >= 2 ? (data[0] | (std::size_t(data[1]) << 8)) : 0;
    if (blocks > kMaxBlocks)
        blocks = kMaxBlocks;
    const std::size_t size = blocks * kBlock;
    std::vector<std::uint8_t> none;
    const std::string& path = image.write(none.data(), 0, size);
    int fd = image.fd();
    for (std::size_t p = 2; p + 2 < n;) {
        std::size_t block = data[p] | (std::size_t(data[p + 1]) << 8);
        std::size_t len = std::min(kBlock, n - p - 2);
        if (block < blocks && ::pwrite(fd, data + p + 2, len, static_cast<off_t>(block * kBlock)) < 0)
            std::abort();
        p += 2 + len;
    }
    return path;
}

}  // namespace halvora::fuzz
