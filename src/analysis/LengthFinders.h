#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/FileSig.h"
#include "analysis/MarkerSearch.h"
#include "analysis/RawFile.h"
#include "analysis/RtfEnds.h"
#include "analysis/WalkMemo.h"
#include "analysis/ZipEnds.h"

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::analysis {

// What a length finder decided about a candidate: its length from the start
// offset and the file extension (lowercase, no dot).
struct MeasuredFile {
    std::int64_t length = 0;
    std::string ext;
};

// What the walks and end searches of one carving run learnt, so that no
// header pattern makes the run read or examine the image more than a few
// times over. `align` is the run's search grid. Candidates come in ascending
// order.
struct CarveMemo {
    explicit CarveMemo(std::int64_t align = 1) : zip(align), rtf(align) {}
    MarkerSearch pdf{Bytes{'%', '%', 'E', 'O', 'F'}};
    ZipEnds zip;
    RtfEnds rtf;
    WalkMemo jpeg;
    WalkMemo png;
    WalkMemo gif;
    WalkMemo iso;
};

// Decides whether the data at `start` really is a file of the signature's
// kind and how long it is. Reads only; none when the data does not fit the
// format, runs off the image or passes the signature's maxSize. A carving run
// passes its own `memo` for the whole run; the answers are the same without.
std::optional<MeasuredFile> measureHit(const FileSig& sig, RawFile& image, std::int64_t start,
                                       CarveMemo* memo = nullptr);

// The per-format finders; `limit` is the signature's maxSize. Each takes the
// run's memory of its kind, or makes its own.
std::optional<std::int64_t> jpegLength(RawFile& image, std::int64_t start, std::int64_t limit,
                                       WalkMemo* walks = nullptr);
std::optional<std::int64_t> pngLength(RawFile& image, std::int64_t start, std::int64_t limit,
                                      WalkMemo* walks = nullptr);
std::optional<std::int64_t> gifLength(RawFile& image, std::int64_t start, std::int64_t limit,
                                      WalkMemo* walks = nullptr);
std::optional<MeasuredFile> isoMediaLength(RawFile& image, std::int64_t start, std::int64_t limit,
                                           WalkMemo* walks = nullptr);
std::optional<std::int64_t> pdfLength(RawFile& image, std::int64_t start, std::int64_t limit,
                                      MarkerSearch* ends = nullptr);
// True when the bytes after a "%%EOF" start an incremental update.
bool pdfContinues(ByteView bytes);
std::optional<MeasuredFile> zipLength(RawFile& image, std::int64_t start, std::int64_t limit, ZipEnds* ends = nullptr);
// "epub", "docx", "xlsx", "pptx" or "zip" from the first 64 KiB of the ZIP of
// `length` bytes at `start`.
std::string zipKind(RawFile& image, std::int64_t start, std::int64_t length);
std::optional<std::int64_t> rtfLength(RawFile& image, std::int64_t start, std::int64_t limit, RtfEnds* ends = nullptr);

}  // namespace halvora::analysis
