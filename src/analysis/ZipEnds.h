#pragma once

#include "analysis/MarkerSearch.h"
#include "analysis/RawFile.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace halvora::analysis {

// The end records of the ZIP candidates of one carving run. A candidate's
// record is the first one after it whose central directory ends right before
// it, counted from the candidate (or a ZIP64 one, which fits any). Each record
// names the one start it fits, so the records are read once, in order, and
// filed by that start; a run of fake records is not walked again by every
// header before it. Only starts on the run's grid where a local header stands
// are filed: no other start is ever asked for. Candidates must come in
// ascending order.
class ZipEnds {
public:
    explicit ZipEnds(std::int64_t align = 1) : m_align(align < 1 ? 1 : align) {}

    // Position of the record of the candidate at `start`: the first in
    // [start + 30, end) that fits it, or -1.
    std::int64_t recordFor(RawFile& image, std::int64_t start, std::int64_t end);

private:
    // Past this many records filed ahead, candidates fall back to walking the
    // records themselves.
    static constexpr std::size_t kMaxFiled = 1 << 20;

    void restart(std::int64_t from);
    std::int64_t walkAlone(RawFile& image, std::int64_t start, std::int64_t end);
    std::optional<std::int64_t> filedFor(std::int64_t start) const;

    std::int64_t m_align;
    MarkerSearch m_records{Bytes{0x50, 0x4B, 0x05, 0x06}};
    std::int64_t m_scanned = -1;                          // every record before it is filed
    std::multimap<std::int64_t, std::int64_t> m_byStart;  // start it fits → record
    std::deque<std::int64_t> m_anyStart;                  // ZIP64 records, ascending
    bool m_overflow = false;
};

}  // namespace halvora::analysis
