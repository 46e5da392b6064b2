#pragma once

#include "analysis/Bytes.h"
#include "analysis/Run.h"

#include <algorithm>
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
// The most directory data a walk holds at once over all the nested folders
// it is in: 41 levels of 64 MiB folders would be 2.6 GiB.
constexpr std::int64_t kMaxHeldDirectoryBytes = 128 * 1024 * 1024;

// What the folder walk of one listing may still read and hold. A sound
// volume reads each folder cluster once; folders whose data overlap (deleted
// ones taken as contiguous, damaged chains) could make the walk read the
// volume once per folder, so all folder reads together stop at twice the
// image plus 256 MiB, and what the nested folders hold at once at
// kMaxHeldDirectoryBytes.
class FolderBudget {
public:
    explicit FolderBudget(std::int64_t imageSize) : m_readLeft(2 * imageSize + 256 * 1024 * 1024) {}
    // The most bytes the next folder may take; 0 or less: none.
    std::int64_t room() const { return std::min({kMaxDirectoryBytes, kMaxHeldDirectoryBytes - m_held, m_readLeft}); }
    // Counts a folder's data as read and held until release.
    void take(std::int64_t bytes)
    {
        m_readLeft -= bytes;
        m_held += bytes;
    }
    void release(std::int64_t bytes) { m_held -= bytes; }

private:
    std::int64_t m_readLeft;
    std::int64_t m_held = 0;
};
// A listing walks at most this many chain clusters over all its files and
// folders beyond twice the clusters the image holds: a sound volume's chains
// share no cluster, while cross-linked ones could make every file as long as
// the volume.
constexpr std::uint64_t kChainSlack = 1 << 20;

// One past the largest cluster number a walk holds as read: from 2 up to the
// last cluster the image holds, a part of one included, never past the
// volume's clusters. A cluster past the image reads as nothing, so a walk
// cannot loop through it and need not hold it.
std::uint64_t heldClusterLimit(std::int64_t imageSize, std::int64_t dataOffset, std::int64_t clusterSize,
                               std::uint32_t clusters);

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

// The clusters of a chain from `start`, each at most once, at most maxCount
// of them: `next` gives a cluster's successor or none where the chain ends,
// `inRange` says whether a number is a data cluster. A loop in the table ends
// the chain at its first repeat, so a chain is never longer than the volume's
// clusters. Brent's cycle finding needs no memory beyond the list and finds a
// loop within about three times its length; maxCount may stop it before.
template <typename Next, typename InRange>
std::vector<std::uint32_t> distinctChain(std::uint32_t start, std::uint64_t maxCount, Next next, InRange inRange)
{
    std::vector<std::uint32_t> out;
    if (!inRange(start) || maxCount == 0)
        return out;
    out.push_back(start);
    std::uint32_t tortoise = start;
    std::uint64_t power = 1, lambda = 1;
    for (std::optional<std::uint32_t> n = next(start); n && inRange(*n) && out.size() < maxCount; n = next(*n)) {
        const std::uint32_t c = *n;
        if (c == tortoise) {
            // A loop of length lambda: its first repeat is the first index
            // whose cluster stands lambda places later again.
            std::size_t mu = 0;
            while (mu + lambda < out.size() && out[mu] != out[mu + lambda])
                ++mu;
            out.resize(std::min(out.size(), mu + lambda));
            break;
        }
        out.push_back(c);
        if (power == lambda) {
            tortoise = c;
            power *= 2;
            lambda = 0;
        }
        ++lambda;
    }
    return out;
}

// Runs of a cluster chain: each stretch of consecutive cluster numbers is one
// run, all together at most `size` bytes (a short chain gives less).
// `clusterOffset` maps a cluster number to its image offset; a number whose
// offset does not fit ends the runs, and so does the image end: what lies
// past it is not in the image, so the runs stop there and `cut` is set.
struct ChainRuns {
    std::vector<Run> runs;
    bool cut = false;
};
template <typename ClusterOffset> ChainRuns chainRuns(const std::vector<std::uint32_t>& clusters,
                                                      std::int64_t clusterSize, std::int64_t size,
                                                      std::int64_t imageSize, ClusterOffset clusterOffset)
{
    ChainRuns out;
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
        if (*off >= imageSize || len > imageSize - *off) {
            if (*off < imageSize)
                out.runs.push_back({*off, imageSize - *off, false});
            out.cut = true;
            break;
        }
        out.runs.push_back({*off, len, false});
        remaining -= len;
        i = j;
    }
    return out;
}

// A folder's name as one component of a listed path: a "/" inside it would
// split it into two folders and an empty one would vanish, so both get the
// writer's replacement character before the path is joined.
std::string pathComponent(const std::string& name);
// `path` + "/" + the component of `name`; just the component at the root.
std::string joinedPath(const std::string& path, const std::string& name);

std::string imageEndsNote(bool german);
// "The list was cut off at N entries.": the count where a listing stopped.
std::string listCutOffNote(std::size_t entries, bool german);

// The note for a file whose chain's runs give less than its size, empty when
// they give all of it: the image ends first, the listing's budget for
// following chains ran out (`budgetSpent`), or the chain itself ends early.
// The file is written as far as its runs go, so the note must say why.
std::string shortChainNote(const ChainRuns& runs, std::int64_t size, bool budgetSpent, bool german);

// Folders below this depth are not walked: with the held-data bound each
// level would get little, and a hostile chain of folders must not recurse
// without end.
constexpr int kMaxFolderDepth = 40;

// Damage a FAT or exFAT walk passes over, counted so that the listing says
// each kind once, however often it happens.
struct WalkDamage {
    std::int64_t chainCutFiles = 0;  // listed short: the chain budget ran out
    std::int64_t tooDeep = 0;        // folders below kMaxFolderDepth, not read
    std::int64_t cutFolders = 0;     // folders longer than the walk reads
    // The root folder's first cluster when it is no data cluster or lies
    // past the image end.
    std::optional<std::uint32_t> rootOutside;

    // One note per kind that happened, for the listing's notes.
    std::vector<std::string> notes(bool german) const;
};

// The clusters' bytes one after the other, each cut where the image ends;
// stops once more than `limit` bytes are collected (at most one cluster
// more). Stretches of consecutive clusters are read in one go.
Bytes readClusters(RawFile& image, const std::vector<std::uint32_t>& clusters, std::int64_t clusterSize,
                   const std::function<std::optional<std::int64_t>(std::uint32_t)>& clusterOffset,
                   std::int64_t limit = kMaxDirectoryBytes);

}  // namespace halvora::analysis
