#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::analysis {

// Readers for the byte arrays that the format parsers take apart. Indexes are
// signed; a byte whose index lies outside the array (negative, at or past its
// end) reads as 0, so a parser never reads out of bounds on a short or hostile
// buffer.
using ByteView = std::span<const std::uint8_t>;

std::uint8_t byteAt(ByteView b, std::int64_t i);
std::uint16_t readLE16(ByteView b, std::int64_t i);
std::uint32_t readLE32(ByteView b, std::int64_t i);
std::uint16_t readBE16(ByteView b, std::int64_t i);
std::uint32_t readBE32(ByteView b, std::int64_t i);
// 64-bit values made of two 32-bit reads (low word first for little-endian).
std::uint64_t readLE64(ByteView b, std::int64_t i);
std::uint64_t readBE64(ByteView b, std::int64_t i);

// True when the UTF-8 bytes of `text` stand wholly inside `b` from `i`; a text
// that does not fit never matches.
bool matchesText(ByteView b, std::int64_t i, std::string_view text);
// The same for a byte pattern; an empty pattern matches at any index >= 0
// up to the end.
bool matchesBytes(ByteView b, std::int64_t i, ByteView pattern);

// `n` characters, each byte taken as its ISO 8859-1 character, as UTF-8.
// Positions outside the array give U+0000 (the text is never shorter).
std::string latin1Text(ByteView b, std::int64_t i, std::int64_t n);
// `n` little-endian 16-bit code units from `i` on.
std::vector<std::uint16_t> utf16Units(ByteView b, std::int64_t i, std::int64_t n);
// UTF-16 code units as UTF-8; unpaired surrogates become U+FFFD.
std::string utf16Text(std::span<const std::uint16_t> units);

// A name found in an image made safe as one component of a file path: "/",
// ":" and control characters become "_", Unicode spaces at both ends go, and
// an empty, "." or ".." result becomes "_".
std::string sanitizedFileName(std::string_view name);

}  // namespace halvora::analysis
