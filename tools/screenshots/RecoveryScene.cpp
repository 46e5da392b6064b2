/*
 * Builds the carving sample in memory: each generated JPEG is padded to a chosen length and
 * written over a blank image at spaced offsets.
 */
#include "RecoveryScene.h"

#include <cstddef>
#include <fstream>

namespace halvora::screenshots {

namespace {

// A JPEG the carving engine measures exactly, `total` bytes long.
std::string jpegOf(std::size_t total)
{
    static const char head[] = "\xFF\xD8\xFF\xE0\x00\x04JF\xFF\xDA\x00\x02";
    std::string j(head, sizeof head - 1);
    // The filler stays below 200, so it holds no 0xFF that could pass for a marker.
    while (j.size() + 2 < total)
        j.push_back(static_cast<char>(j.size() % 200));
    return j + "\xFF\xD9";
}

}  // namespace

bool makeCarveImage(const std::string& path)
{
    std::string image(8 << 20, ' ');
    const std::size_t sizes[] = {40000, 120000, 9000, 300000, 64000, 18000};
    std::size_t at = 65536;
    for (std::size_t size : sizes) {
        image.replace(at, size, jpegOf(size));
        // Rounds down to a multiple of 4096: 65536 + 40000 + 700000 gives 802816.
        at = (at + size + 700000) / 4096 * 4096;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

}  // namespace halvora::screenshots
