#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/Bytes.h"
#include "analysis/ClusterSet.h"
#include "analysis/ListingPieces.h"
#include "analysis/TablePages.h"

#include <cstdint>
#include <optional>
#include <string>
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

    // The clusters of a chain, each once, at most maxCount of them and never
    // more than the listing's budget leaves.
    std::vector<std::uint32_t> chain(std::uint32_t start, std::uint64_t maxCount);
    // A directory's bytes (at most 64 MiB plus one cluster, less while the
    // walk holds much already). Length 0 means unknown: the whole chain, or
    // 16 clusters when contiguous. A chain ends at a cluster that an earlier
    // folder's chain holds.
    Bytes readData(std::uint32_t first, std::int64_t length, bool contiguous);
    // Walks from the root folder and adds the notes of the damage passed over.
    void run();
    void walk(ByteView data, const std::string& path, bool parentDeleted, int depth);

private:
    ExFATLister(RawFile& image, std::int64_t fatOffset) : m_table(image, fatOffset) {}

    struct EntrySet;
    void addFile(const EntrySet& set, const std::string& path);
    std::optional<std::int64_t> clusterOffset(std::uint32_t cluster) const;
    bool inRange(std::uint32_t cluster) const;
    // walk, with the data counted as held while its subfolders are read.
    void walkHeld(const Bytes& data, const std::string& path, bool parentDeleted, int depth);

    RawFile* m_f = nullptr;
    EntrySink* m_sink = nullptr;
    const JobControl* m_control = nullptr;
    bool m_includeExisting = false;
    bool m_german = false;
    std::int64_t m_dataOff = 0;
    std::uint32_t m_clusters = 0;
    std::int64_t m_clusterSize = 0;
    std::uint32_t m_rootCluster = 0;
    TablePages m_table;
    ClusterSet m_visited;         // folders walked; see heldClusterLimit
    ClusterSet m_folderClusters;  // every cluster read as a chained folder
    FolderBudget m_budget{0};
    std::uint64_t m_chainBudget = 0;
    WalkDamage m_damage;
};

}  // namespace halvora::analysis
