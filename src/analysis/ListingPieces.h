#pragma once

#include "analysis/Bytes.h"
#include "analysis/Run.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvora::analysis {

class RawFile;

// Pieces the three listers share.

// The most directory data read for one folder.
constexpr std::int64_t kMaxDirectoryBytes = 64 * 1024 * 1024;

// "yyyy-MM-dd HH:mm" from a FAT date and time word; empty when the date is 0.
// The values are not checked: month 13 prints as 13.
std::string fatTimestamp(std::uint16_t date, std::uint16_t time);

// One contiguous run of `size` bytes from `start`, cut where the image ends;
// the note tells when it was cut, else it stays empty.
struct ContiguousRun {
    Run run;
    std::string note;
};
ContiguousRun contiguousRun(std::int64_t start, std::int64_t size, std::int64_t imageSize, bool german);

// Runs of a cluster chain: each stretch of consecutive cluster numbers is one
// run, all together at most `size` bytes (a short chain gives less).
// `clusterOffset` maps a cluster number to its image offset; a number whose
// offset does not fit ends the runs.
template <typename ClusterOffset>
std::vector<Run> chainRuns(const std::vector<std::uint32_t>& clusters, std::int64_t clusterSize,
                           std::int64_t size, ClusterOffset clusterOffset)
{
    std::vector<Run> runs;
    std::int64_t remaining = size;
    std::size_t i = 0;
    while (i < clusters.size() && remaining > 0) {
        std::size_t j = i + 1;
        while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1)
            ++j;
        auto off = clusterOffset(clusters[i]);
        if (!off)
            break;
        // A stretch is at most 2^32 clusters of at most 2^25 bytes: no overflow.
        std::int64_t stretch = static_cast<std::int64_t>(j - i) * clusterSize;
        std::int64_t len = remaining < stretch ? remaining : stretch;
        runs.push_back({*off, len, false});
        remaining -= len;
        i = j;
    }
    return runs;
}

std::string imageEndsNote(bool german);

// The clusters' bytes one after the other, each cut where the image ends;
// stops once more than 64 MiB are collected (a folder's bound).
Bytes readClusters(RawFile& image, const std::vector<std::uint32_t>& clusters, std::int64_t clusterSize,
                   const std::function<std::optional<std::int64_t>(std::uint32_t)>& clusterOffset);

}  // namespace halvora::analysis
