#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/FileSig.h"
#include "analysis/RawFile.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace halvora::analysis {

// What a length finder decided about a candidate: its length from the start
// offset and the file extension (lowercase, no dot).
struct MeasuredFile {
    std::int64_t length = 0;
    std::string ext;
};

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
};

// The end markers of one carving run: one image, candidates in ascending order.
struct EndMarkers {
    MarkerSearch pdf{Bytes{'%', '%', 'E', 'O', 'F'}};
    MarkerSearch zip{Bytes{0x50, 0x4B, 0x05, 0x06}};
};

// Decides whether the data at `start` really is a file of the signature's
// kind and how long it is. Reads only; none when the data does not fit the
// format, runs off the image or passes the signature's maxSize. A carving run
// passes its own `markers` for the whole run.
std::optional<MeasuredFile> measureHit(const FileSig& sig, RawFile& image, std::int64_t start,
                                       EndMarkers* markers = nullptr);

// The per-format finders; `limit` is the signature's maxSize.
std::optional<std::int64_t> jpegLength(RawFile& image, std::int64_t start, std::int64_t limit);
std::optional<std::int64_t> pngLength(RawFile& image, std::int64_t start, std::int64_t limit);
std::optional<std::int64_t> gifLength(RawFile& image, std::int64_t start, std::int64_t limit);
std::optional<MeasuredFile> isoMediaLength(RawFile& image, std::int64_t start, std::int64_t limit);
// The end searches take the run's MarkerSearch, or make their own.
std::optional<std::int64_t> pdfLength(RawFile& image, std::int64_t start, std::int64_t limit,
                                      MarkerSearch* ends = nullptr);
// True when the bytes after a "%%EOF" start an incremental update.
bool pdfContinues(ByteView bytes);
std::optional<MeasuredFile> zipLength(RawFile& image, std::int64_t start, std::int64_t limit,
                                      MarkerSearch* ends = nullptr);
// "epub", "docx", "xlsx", "pptx" or "zip" from the first 64 KiB of the ZIP of
// `length` bytes at `start`.
std::string zipKind(RawFile& image, std::int64_t start, std::int64_t length);
std::optional<std::int64_t> rtfLength(RawFile& image, std::int64_t start, std::int64_t limit);

}  // namespace halvora::analysis
