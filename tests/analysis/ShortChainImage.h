#pragma once

#include "LittleEndian.h"

#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace halvora::test {

// A FAT16 volume by hand: 512-byte sectors and clusters, the FAT at sector 1,
// the root folder at sector 33 and cluster 2 at sector 65. SHORT.BIN's chain
// ends after the first of its four clusters; DIR/WHOLE.BIN is whole.
inline std::string shortChainImage(const std::filesystem::path& dir)
{
    std::string b(8192 * 512, '\0');
    put16(b, 11, 512);
    b[13] = 1;
    put16(b, 14, 1);
    b[16] = 1;
    put16(b, 17, 512);
    put16(b, 19, 8192);
    put16(b, 22, 32);
    b.replace(54, 8, "FAT16   ");
    b[510] = char(0x55);
    b[511] = char(0xAA);
    auto entry = [&b](std::size_t at, const char* name11, std::uint8_t attr, std::uint16_t cluster,
                      std::uint32_t size) {
        b.replace(at, 11, name11);
        b[at + 11] = char(attr);
        put16(b, at + 26, cluster);
        put32(b, at + 28, size);
    };
    const std::size_t root = 33 * 512, data = 65 * 512;
    entry(root, "SHORT   BIN", 0x20, 10, 2000);
    put16(b, 512 + 2 * 10, 0xFFFF);
    entry(root + 32, "DIR        ", 0x10, 20, 0);
    put16(b, 512 + 2 * 20, 0xFFFF);
    entry(data + 18 * 512, "WHOLE   BIN", 0x20, 30, 100);
    put16(b, 512 + 2 * 30, 0xFFFF);
    writeFile(dir / "short.img", b);
    return (dir / "short.img").string();
}

}  // namespace halvora::test
