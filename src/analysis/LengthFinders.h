#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/FileSig.h"
#include "analysis/RawFile.h"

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

// Decides whether the data at `start` really is a file of the signature's
// kind and how long it is. Reads only; none when the data does not fit the
// format, runs off the image or passes the signature's maxSize.
std::optional<MeasuredFile> measureHit(const FileSig& sig, RawFile& image, std::int64_t start);

// The per-format finders; `limit` is the signature's maxSize.
std::optional<std::int64_t> jpegLength(RawFile& image, std::int64_t start, std::int64_t limit);
std::optional<std::int64_t> pngLength(RawFile& image, std::int64_t start, std::int64_t limit);
std::optional<std::int64_t> gifLength(RawFile& image, std::int64_t start, std::int64_t limit);
std::optional<MeasuredFile> isoMediaLength(RawFile& image, std::int64_t start, std::int64_t limit);
std::optional<std::int64_t> pdfLength(RawFile& image, std::int64_t start, std::int64_t limit);
// True when the bytes after a "%%EOF" start an incremental update.
bool pdfContinues(ByteView bytes);
std::optional<MeasuredFile> zipLength(RawFile& image, std::int64_t start, std::int64_t limit);
// "epub", "docx", "xlsx", "pptx" or "zip" from the first 64 KiB of the ZIP of
// `length` bytes at `start`.
std::string zipKind(RawFile& image, std::int64_t start, std::int64_t length);
std::optional<std::int64_t> rtfLength(RawFile& image, std::int64_t start, std::int64_t limit);

}  // namespace halvora::analysis
