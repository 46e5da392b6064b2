/*
 * Reads integers, patterns and text out of byte views whose contents may be short or malformed.
 * The integer readers are all built on byteAt, which checks the index, so a value that runs past
 * the end gets zeros for its missing bytes; the match functions instead check the whole range once
 * and then compare. The text functions turn their input into code points and share appendUtf8 for
 * the output.
 */
#include "analysis/ByteReaders.h"

#include <cstring>

namespace halvora::analysis {

namespace {

// Picks one to four bytes by the size of c and checks nothing else, so callers must keep
// surrogates and values above 0x10FFFF out. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 |
// 0x29 give C3 A9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar at `i`, advancing it; a malformed sequence gives U+FFFD
// and consumes one byte.
char32_t nextScalar(std::string_view s, std::size_t& i)
{
    auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a sequence.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra == 0) {
        ++i;
        return lead;
    }
    // i + extra is the index of the last byte needed, so a sequence cut off by the end is
    // malformed and the loop below stays inside s.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return kReplacement;
    }
    char32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    // The smallest value that needs each length. It rejects overlong forms: C0 AF would otherwise
    // decode to 0x2F, a slash.
    static constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinForLength[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

// Unicode category Zs (space separators).
bool isSpaceSeparator(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::uint8_t byteAt(ByteView b, std::int64_t i)
{
    if (i < 0 || static_cast<std::uint64_t>(i) >= b.size())
        return 0;
    return b[static_cast<std::size_t>(i)];
}

std::uint16_t readLE16(ByteView b, std::int64_t i)
{
    return static_cast<std::uint16_t>(byteAt(b, i) | (byteAt(b, i + 1) << 8));
}

std::uint32_t readLE32(ByteView b, std::int64_t i)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted left by 24 would
    // not fit a signed int.
    return static_cast<std::uint32_t>(byteAt(b, i)) | (static_cast<std::uint32_t>(byteAt(b, i + 1)) << 8) |
           (static_cast<std::uint32_t>(byteAt(b, i + 2)) << 16) | (static_cast<std::uint32_t>(byteAt(b, i + 3)) << 24);
}

std::uint16_t readBE16(ByteView b, std::int64_t i)
{
    return static_cast<std::uint16_t>((byteAt(b, i) << 8) | byteAt(b, i + 1));
}

std::uint32_t readBE32(ByteView b, std::int64_t i)
{
    return (static_cast<std::uint32_t>(byteAt(b, i)) << 24) | (static_cast<std::uint32_t>(byteAt(b, i + 1)) << 16) |
           (static_cast<std::uint32_t>(byteAt(b, i + 2)) << 8) | static_cast<std::uint32_t>(byteAt(b, i + 3));
}

std::uint64_t readLE64(ByteView b, std::int64_t i)
{
    return static_cast<std::uint64_t>(readLE32(b, i)) | (static_cast<std::uint64_t>(readLE32(b, i + 4)) << 32);
}

std::uint64_t readBE64(ByteView b, std::int64_t i)
{
    return (static_cast<std::uint64_t>(readBE32(b, i)) << 32) | static_cast<std::uint64_t>(readBE32(b, i + 4));
}

bool matchesBytes(ByteView b, std::int64_t i, ByteView pattern)
{
    // The room left is found by subtraction, which cannot wrap because i was checked against the
    // size first.
    if (i < 0 || static_cast<std::uint64_t>(i) > b.size() || pattern.size() > b.size() - static_cast<std::size_t>(i))
        return false;
    // An empty pattern may have a null data pointer, which memcmp must not get.
    return pattern.empty() || std::memcmp(b.data() + i, pattern.data(), pattern.size()) == 0;
}

bool matchesText(ByteView b, std::int64_t i, std::string_view text)
{
    return matchesBytes(b, i, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string latin1Text(ByteView b, std::int64_t i, std::int64_t n)
{
    std::string out;
    for (std::int64_t k = 0; k < n; ++k)
        appendUtf8(out, byteAt(b, i + k));
    return out;
}

std::vector<std::uint16_t> utf16Units(ByteView b, std::int64_t i, std::int64_t n)
{
    std::vector<std::uint16_t> out;
    // A negative n would turn into a huge size here; the loop below simply does not run for it.
    if (n > 0)
        out.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k)
        out.push_back(readLE16(b, i + 2 * k));
    return out;
}

std::string utf16Text(std::span<const std::uint16_t> units)
{
    std::string out;
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t u = units[k];
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Only the unpaired unit is used up; the next unit is decoded on its own.
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string sanitizedFileName(std::string_view name)
{
    // Working on whole code points lets the trimming below drop multi-byte spaces from either end.
    std::vector<char32_t> scalars;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = nextScalar(name, i);
        scalars.push_back(c == U'/' || c == U':' || c < 0x20 || c == 0x7F ? U'_' : c);
    }
    std::size_t first = 0, last = scalars.size();
    while (first < last && isSpaceSeparator(scalars[first]))
        ++first;
    while (last > first && isSpaceSeparator(scalars[last - 1]))
        --last;
    std::string out;
    for (std::size_t k = first; k < last; ++k)
        appendUtf8(out, scalars[k]);
    // Tested after trimming, because " .. " only becomes ".." there.
    if (out.empty() || out == "." || out == "..")
        return "_";
    return out;
}

}  // namespace halvora::analysis
