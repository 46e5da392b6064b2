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

// Lists a FAT12, FAT16 or FAT32 volume, deleted entries included. The image,
// sink and token belong to the caller and must outlive the lister.
class FATLister {
public:
    static std::optional<FATLister> open(RawFile& image, std::int64_t volumeOffset, EntrySink& sink,
                                         const JobControl& control, bool includeExisting, bool german);

    int fatType() const { return m_fatType; }
    std::uint32_t clusterCount() const { return m_clusters; }

    // The FAT's value for a cluster; missing bytes count as 0.
    std::uint32_t fatEntry(std::uint32_t cluster);
    // The clusters of a chain from `start`, each once, at most maxCount of
    // them and never more than the listing's budget leaves.
    std::vector<std::uint32_t> chain(std::uint32_t start, std::uint64_t maxCount);
    // A directory's bytes: cluster 0 is the fixed root region, otherwise the
    // chain's clusters (at most 64 MiB plus one cluster) up to the first one
    // that an earlier folder's chain holds.
    Bytes readData(std::uint32_t start, std::uint64_t maxCount);

    void run();
    void walk(ByteView data, const std::string& path, bool parentDeleted, int depth);

private:
    FATLister(RawFile& image, std::int64_t fatOffset) : m_table(image, fatOffset) {}

    struct Entry;
    void addFile(const Entry& e, const std::string& path);
    void walkFolder(const Entry& e, const std::string& path, int depth);
    // walk, with the data counted as held while its subfolders are read.
    void walkHeld(const Bytes& data, const std::string& path, bool parentDeleted, int depth);
    std::optional<std::int64_t> clusterOffset(std::uint32_t cluster) const;
    bool inRange(std::uint32_t cluster) const;

    RawFile* m_f = nullptr;
    EntrySink* m_sink = nullptr;
    const JobControl* m_control = nullptr;
    bool m_includeExisting = false;
    bool m_german = false;
    std::int64_t m_bps = 0;
    int m_fatType = 12;
    std::int64_t m_rootOff = 0;
    std::int64_t m_rootSize = 0;
    std::int64_t m_dataOff = 0;
    std::uint32_t m_clusters = 0;
    std::int64_t m_clusterSize = 0;
    std::uint32_t m_rootCluster = 0;
    TablePages m_table;
    ClusterSet m_visited;         // folders walked; see heldClusterLimit
    ClusterSet m_folderClusters;  // every cluster read as a present folder
    FolderBudget m_budget{0};
    std::uint64_t m_chainBudget = 0;
    WalkDamage m_damage;
};

}  // namespace halvora::analysis
