/*
 * Pairs a ZIP candidate with its end record by scanning the records forward and filing them under
 * the start they imply. recordFor() drops what lies behind the candidate, asks filedFor(), and
 * scans on only when nothing filed fits. When the store is full, walkAlone() answers instead,
 * until a candidate lies past the scanned stretch and restart() clears the state.
 */
#include "analysis/ZipEnds.h"

#include "analysis/ByteReaders.h"

#include <algorithm>

namespace halvora::analysis {

namespace {

constexpr std::int64_t kLocalHeader = 30;
constexpr std::uint32_t kZip64 = 0xFFFFFFFF;

struct Record {
    bool anyStart = false;
    std::int64_t fits = 0;  // the start it belongs to, unless anyStart
};

Record recordAt(RawFile& image, std::int64_t at)
{
    ByteView r = image.view(at, 22);
    std::uint32_t cdSize = readLE32(r, 12), cdOffset = readLE32(r, 16);
    if (cdSize == kZip64 || cdOffset == kZip64)
        return Record{true, 0};
    // A record at 1000 with a directory of 200 bytes at offset 700 fits start 100. The cast makes
    // the sum 64 bits wide; two 32-bit values could wrap.
    return Record{false, at - (static_cast<std::int64_t>(cdOffset) + cdSize)};
}

bool isLocalHeader(RawFile& image, std::int64_t at)
{
    static const std::uint8_t kLocal[] = {0x50, 0x4B, 0x03, 0x04};
    // Straight from the file: the start may lie anywhere behind the record,
    // and a read window moved there for four bytes would cost 4 MiB.
    return matchesBytes(image.readUncached(at, 4), 0, kLocal);
}

}  // namespace

void ZipEnds::restart(std::int64_t from)
{
    m_scanned = from;
    m_byStart.clear();
    m_anyStart.clear();
    m_overflow = false;
}

std::int64_t ZipEnds::walkAlone(RawFile& image, std::int64_t start, std::int64_t end)
{
    for (std::int64_t pos = start + kLocalHeader;;) {
        std::int64_t e = m_records.next(image, pos, end);
        if (e < 0)
            return -1;
        Record r = recordAt(image, e);
        if (r.anyStart || r.fits == start)
            return e;
        pos = e + 4;
    }
}

std::optional<std::int64_t> ZipEnds::filedFor(std::int64_t start) const
{
    std::optional<std::int64_t> best;
    auto [from, to] = m_byStart.equal_range(start);
    for (auto it = from; it != to; ++it)
        if (it->second >= start + kLocalHeader && (!best || it->second < *best))
            best = it->second;
    // Records are appended in scan order, so the deque ascends and a binary search finds the first
    // usable one.
    auto any = std::lower_bound(m_anyStart.begin(), m_anyStart.end(), start + kLocalHeader);
    if (any != m_anyStart.end() && (!best || *any < *best))
        best = *any;
    return best;
}

std::int64_t ZipEnds::recordFor(RawFile& image, std::int64_t start, std::int64_t end)
{
    const std::int64_t first = start + kLocalHeader;
    // Records before the first one this candidate may use fit no later one.
    if (m_scanned < first)
        restart(first);
    if (m_overflow)
        return walkAlone(image, start, end);
    m_byStart.erase(m_byStart.begin(), m_byStart.lower_bound(start));
    while (!m_anyStart.empty() && m_anyStart.front() < first)
        m_anyStart.pop_front();
    std::optional<std::int64_t> best = filedFor(start);
    while (!best && m_scanned < end) {
        // Searches to the image end rather than to `end`: a record past this candidate's limit
        // stays filed for later ones, and the return statement applies the limit.
        std::int64_t e = m_records.next(image, m_scanned, image.size());
        if (e < 0) {
            m_scanned = image.size();
            break;
        }
        m_scanned = e + 1;
        Record r = recordAt(image, e);
        if (r.anyStart) {
            m_anyStart.push_back(e);
        } else if (r.fits >= start && r.fits % m_align == 0 && isLocalHeader(image, r.fits)) {
            // m_scanned already lies past this record, but walkAlone() starts again at start + 30
            // and so still meets it.
            if (m_byStart.size() >= kMaxFiled) {
                m_overflow = true;
                return walkAlone(image, start, end);
            }
            m_byStart.emplace(r.fits, e);
        }
        if (r.anyStart || r.fits == start)
            best = e;
    }
    return best && *best < end ? *best : -1;
}

}  // namespace halvora::analysis
