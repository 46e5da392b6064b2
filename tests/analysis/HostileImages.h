#pragma once

// Images a hostile or unlucky disk may hold: one 512-byte period repeated,
// each with a header on every grid step whose walk or end search runs on
// through all later ones.
#include "analysis/Bytes.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace halvora::analysis::test {

struct HostilePattern {
    const char* name;
    const char* sig;  // the signature whose headers fill it
    Bytes period;     // 512 bytes
};

inline Bytes textOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline void putBE32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

inline void putText(Bytes& b, std::size_t at, const std::string& s)
{
    std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

inline std::vector<HostilePattern> hostilePatterns()
{
    std::vector<HostilePattern> out;
    {
        // The marker walk steps one fill byte at a time to the image end.
        Bytes p(512, 0xFF);
        p[1] = 0xD8;
        out.push_back({"jpeg headers in 0xFF fill", "jpg", p});
    }
    {
        // A scan whose data runs to the next header, which starts a scan again.
        Bytes p(512, 0x00);
        Bytes head = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
        std::copy(head.begin(), head.end(), p.begin());
        out.push_back({"jpeg scans of zeros", "jpg", p});
    }
    {
        // An APP1 segment that ends where the next header does.
        Bytes p(512, 0x41);
        Bytes head = {0xFF, 0xD8, 0xFF, 0xE1, 0x01, 0xFC};
        std::copy(head.begin(), head.end(), p.begin());
        out.push_back({"jpeg APP1 onto the next header", "jpg", p});
    }
    {
        // A tEXt chunk that ends on the next header's IHDR chunk.
        Bytes p(512, 0x41);
        putText(p, 0, "\x89PNG\r\n\x1a\n");
        putBE32(p, 8, 13);
        putText(p, 12, "IHDR");
        putBE32(p, 33, 475);
        putText(p, 37, "tEXt");
        out.push_back({"png text chunks onto the next header", "png", p});
    }
    {
        // Comment sub-blocks of 255 bytes that step over the next header onto
        // its first sub-block.
        Bytes p(512, 0x20);
        putText(p, 0, "GIF89a");
        Bytes screen = {1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE};
        std::copy(screen.begin(), screen.end(), p.begin() + 6);
        p[15] = 0xFF;
        p[271] = 0xFF;
        out.push_back({"gif sub-blocks onto the next header", "gif", p});
    }
    {
        // An ftyp box, then 8-byte free boxes up to the next one; no media box.
        Bytes p(512, 0);
        putBE32(p, 0, 16);
        putText(p, 4, "ftypisom");
        for (std::size_t at = 16; at < 512; at += 8) {
            putBE32(p, at, 8);
            putText(p, at + 4, "free");
        }
        out.push_back({"iso ftyp and free boxes", "iso", p});
    }
    {
        Bytes p(512, 'a');
        putText(p, 0, "{\\rtf1 ");
        out.push_back({"rtf headers never closed", "rtf", p});
    }
    {
        // Local headers, each followed by end records that fit no header.
        Bytes p(512, 0x20);
        putText(p, 0, "PK\x03\x04");
        std::fill(p.begin() + 4, p.begin() + 30, 0);
        for (std::size_t at = 30; at + 22 <= 512; at += 22) {
            Bytes record = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0};
            std::copy(record.begin(), record.end(), p.begin() + static_cast<std::ptrdiff_t>(at));
        }
        out.push_back({"zip headers and fake end records", "zip", p});
    }
    return out;
}

inline Bytes repeated(const Bytes& period, std::int64_t size)
{
    Bytes out;
    out.reserve(static_cast<std::size_t>(size));
    while (static_cast<std::int64_t>(out.size()) < size)
        out.insert(out.end(), period.begin(), period.end());
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// The ftyp-and-free-box pattern with `jumps` of its free boxes grown, each
// by a random number of boxes, some by half a box more: a walk there jumps
// over a stretch the later headers' walks step through, and may land between
// the boxes, so walks through one stretch interleave and meet far on.
inline Bytes isoBoxesWithJumps(std::int64_t size, int jumps, std::uint32_t seed)
{
    const auto patterns = hostilePatterns();
    const auto iso = std::find_if(patterns.begin(), patterns.end(),
                                  [](const HostilePattern& p) { return std::string(p.sig) == "iso"; });
    Bytes image = repeated(iso->period, size);
    std::mt19937 rng(seed);
    for (int k = 0; k < jumps; ++k) {
        const std::int64_t period = static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(size / 512));
        const std::int64_t box = 512 * period + 16 + 8 * static_cast<std::int64_t>(rng() % 62);
        const std::uint32_t boxes = 2 + rng() % static_cast<std::uint32_t>(std::max<std::int64_t>(2, size / 8 / 4));
        putBE32(image, static_cast<std::size_t>(box), 8 * boxes + (rng() % 2 == 0 ? 0 : 4));
    }
    return image;
}

}  // namespace halvora::analysis::test
