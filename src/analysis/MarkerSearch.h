#pragma once

#include "analysis/Bytes.h"
#include "analysis/RawFile.h"

#include <cstdint>
#include <deque>

namespace halvora::analysis {

// Where a marker stands in an image, remembered over the calls: the end
// searches of many candidates (PDF and ZIP headers without an end marker)
// would each read on to the image end, so a run that asks again for a range
// already read is answered from memory and the scan stays linear.
class MarkerSearch {
public:
    explicit MarkerSearch(Bytes marker);
    // Start of the first occurrence at or after `from` that starts before
    // `end` and lies wholly in the image; -1 when there is none.
    std::int64_t next(RawFile& image, std::int64_t from, std::int64_t end);

private:
    static constexpr std::size_t kMaxRemembered = 1 << 20;
    void scanBlock(RawFile& image);

    Bytes m_marker;
    std::int64_t m_lo = -1;  // every occurrence starting in [m_lo, m_hi)
    std::int64_t m_hi = -1;  // is in m_found, in ascending order
    std::deque<std::int64_t> m_found;
    std::size_t m_cursor = 0;  // where the last answer stood in m_found
};

}  // namespace halvora::analysis
