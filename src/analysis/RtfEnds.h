#pragma once

#include "analysis/Bytes.h"
#include "analysis/RawFile.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace halvora::analysis {

// The ends of the RTF candidates of one carving run, found in one pass. An
// RTF file ends at the brace that closes its first one; a header without it
// would have its scan run to the next zero byte or the image end, and every
// later header on the way would scan the same bytes again. One scan goes
// through the bytes once, tracks the brace depth and pairs each header on the
// grid with its closing brace, the way its own scan would. Candidates must
// come in ascending order; one that is not on the grid is scanned alone.
class RtfEnds {
public:
    explicit RtfEnds(std::int64_t align = 1) : m_align(align < 1 ? 1 : align) {}

    // Length of the RTF file at `start` (its header stands there), or none
    // when no closing brace comes before a zero byte, the image end or
    // `limit` bytes from the start (checked in steps of 64 KiB).
    std::optional<std::int64_t> length(RawFile& image, std::int64_t start, std::int64_t limit);

    // A header's own scan, with nothing remembered.
    static std::optional<std::int64_t> scanAlone(RawFile& image, std::int64_t start, std::int64_t limit);

private:
    struct Open {
        std::int64_t start = 0;
        std::int64_t target = 0;    // the depth its closing brace returns to
        std::int64_t deadline = 0;  // an end at or past it is too far
    };
    struct Result {
        bool pending = true;
        std::optional<std::int64_t> length;
    };
    // Past this many headers held, further ones are scanned alone.
    static constexpr std::size_t kMaxHeld = 1 << 20;
    static constexpr std::int64_t kStep = 65536;

    void restart(std::int64_t start, std::int64_t limit);
    bool scanBlock(RawFile& image);
    void close(std::int64_t at);
    void failOpen();
    void settle(const Open& open, std::optional<std::int64_t> length);
    bool isHeader(RawFile& image, std::int64_t at, std::int64_t rel) const;

    std::int64_t m_align;
    std::int64_t m_limit = 0;
    std::int64_t m_pos = -1;  // next byte to scan; -1 before the first
    std::int64_t m_depth = 0;
    bool m_escaped = false;
    std::deque<Open> m_open;  // ascending start, non-decreasing target
    std::map<std::int64_t, Result> m_results;
    ByteView m_block;  // the block being scanned, a view of a read window
};

}  // namespace halvora::analysis
