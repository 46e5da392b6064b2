/*
 * Stores 16, 32 and 64-bit values low byte first into a string that must already be long enough,
 * since nothing here grows it; each wider writer splits its value into two narrower ones.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvora::test {

// Writers for hand-made on-disk structures in tests.
inline void put16(std::string& b, std::size_t at, std::uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, std::uint16_t(v & 0xFFFF));
    put16(b, at + 2, std::uint16_t(v >> 16));
}
inline void put64(std::string& b, std::size_t at, std::uint64_t v)
{
    put32(b, at, std::uint32_t(v));
    put32(b, at + 4, std::uint32_t(v >> 32));
}

}  // namespace halvora::test
