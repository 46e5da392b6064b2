#pragma once

#include "analysis/Bytes.h"
#include "analysis/ByteReaders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace halvora::analysis {

class EntrySink;
class JobControl;
class RawFile;

// Lists an exFAT volume, deleted entry sets included. Deleted files have lost
// their FAT chain, so they are taken as one stretch from their first cluster.
// The image, sink and token belong to the caller and must outlive the lister.
class ExFATLister {
public:
    static std::optional<ExFATLister> open(RawFile& image, std::int64_t volumeOffset, EntrySink& sink,
                                           const JobControl& control, bool includeExisting, bool german);

    std::uint32_t rootCluster() const { return m_rootCluster; }
    void markVisited(std::uint32_t cluster) { m_visited.insert(cluster); }

    std::vector<std::uint32_t> chain(std::uint32_t start, std::uint64_t maxCount);
    // A directory's bytes (at most 64 MiB plus one cluster). Length 0 means
    // unknown: the whole chain, or 16 clusters when contiguous.
    Bytes readData(std::uint32_t first, std::int64_t length, bool contiguous);
    void walk(ByteView data, const std::string& path, bool parentDeleted, int depth);

private:
    ExFATLister() = default;

    struct EntrySet;
    void addFile(const EntrySet& set, const std::string& path);
    std::optional<std::int64_t> clusterOffset(std::uint32_t cluster) const;
    bool inRange(std::uint32_t cluster) const;

    RawFile* m_f = nullptr;
    EntrySink* m_sink = nullptr;
    const JobControl* m_control = nullptr;
    bool m_includeExisting = false;
    bool m_german = false;
    std::int64_t m_fatOff = 0;
    std::int64_t m_dataOff = 0;
    std::uint32_t m_clusters = 0;
    std::int64_t m_clusterSize = 0;
    std::uint32_t m_rootCluster = 0;
    std::unordered_set<std::uint32_t> m_visited;
};

}  // namespace halvora::analysis
