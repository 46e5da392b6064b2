/*
 * Fills a string from a xorshift generator with a fixed non-zero start value, eight bytes a step;
 * size 10 copies 8 bytes, then 2.
 */
#include "support/PatternBytes.h"

#include <cstdint>
#include <cstring>

namespace halvora::test {

std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(bytes.data() + i, &x, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

}  // namespace halvora::test
