#include "analysis/ListingPieces.h"

#include "analysis/RawFile.h"
#include "analysis/Texts.h"

#include <algorithm>
#include <cstdio>

namespace halvora::analysis {

std::string fatTimestamp(std::uint16_t date, std::uint16_t time)
{
    if (date == 0)
        return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld %02ld:%02ld", 1980L + (date >> 9), long((date >> 5) & 15),
                  long(date & 31), long(time >> 11), long((time >> 5) & 63));
    return buf;
}

std::string imageEndsNote(bool german)
{
    return pickText(german, "The image ends before the end of the file.", "Das Abbild endet vor dem Dateiende.");
}

ContiguousRun contiguousRun(std::int64_t start, std::int64_t size, std::int64_t imageSize, bool german)
{
    ContiguousRun out{{start, size, false}, {}};
    // start + size may not fit in 64 bits on a damaged entry: compare by
    // subtraction instead (start is never negative here).
    if (start >= imageSize || size > imageSize - start) {
        out.run.len = start < imageSize ? imageSize - start : 0;
        out.note = imageEndsNote(german);
    }
    return out;
}

Bytes readClusters(RawFile& image, const std::vector<std::uint32_t>& clusters, std::int64_t clusterSize,
                   const std::function<std::optional<std::int64_t>(std::uint32_t)>& clusterOffset)
{
    Bytes out;
    for (std::uint32_t c : clusters) {
        auto pos = clusterOffset(c);
        if (!pos || *pos >= image.size())
            continue;
        Bytes piece = image.readUncached(*pos, std::min(clusterSize, image.size() - *pos));
        out.insert(out.end(), piece.begin(), piece.end());
        if (static_cast<std::int64_t>(out.size()) > kMaxDirectoryBytes)
            break;
    }
    return out;
}

}  // namespace halvora::analysis
