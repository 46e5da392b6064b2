/*
 * Lists the files of an exFAT volume. open() checks the boot sector and derives the geometry and
 * limits; run() then reads the root folder and walks the tree depth first. walk() splits folder
 * data into entry sets: a subfolder is read by readData and walked through walkHeld, a file goes
 * to addFile, which works out its runs and hands it to the sink. All chains share one cluster
 * budget and all folder data held at a time shares another, which bounds the work on damaged
 * volumes. Whatever is cut short is counted in m_damage and becomes notes at the end.
 */
#include "analysis/ExFATLister.h"

#include "analysis/EntrySink.h"
#include "analysis/JobControl.h"
#include "analysis/ListingPieces.h"
#include "analysis/RawFile.h"
#include "analysis/Texts.h"
#include "platform/CheckedMath.h"

#include <algorithm>

namespace halvora::analysis {

using platform::checkedAdd;
using platform::checkedMul;

namespace {

// The format's largest cluster: 32 MiB.
constexpr unsigned kMaxClusterShift = 25;

}  // namespace

// One file or folder put together from its directory entries. contiguous means the clusters follow
// one another from first, without a look at the allocation table; deleted is also set for
// everything inside a deleted folder.
struct ExFATLister::EntrySet {
    std::string name;
    bool directory = false;
    bool deleted = false;
    bool contiguous = false;
    std::uint32_t first = 0;
    std::int64_t length = 0;
    std::string modified;
};

std::optional<ExFATLister> ExFATLister::open(RawFile& image, std::int64_t v, EntrySink& sink, const JobControl& control,
                                             bool includeExisting, bool german)
{
    Bytes b = image.readUncached(v, 512);
    // b[108] is read unchecked below, so 109 bytes must be there; the byte after it goes through
    // byteAt.
    if (b.size() < 109)
        return std::nullopt;
    unsigned sectorShift = b[108];
    unsigned clusterShift = byteAt(b, 109);
    std::uint32_t clusters = readLE32(b, 92);
    std::uint32_t root = readLE32(b, 96);
    // These limits must hold before the shifts below use the values. The root cannot be 0 or 1,
    // since cluster numbers start at 2.
    if (sectorShift < 9 || sectorShift > 12 || !matchesText(b, 3, "EXFAT   ") || clusterShift > 16 ||
        sectorShift + clusterShift > kMaxClusterShift || clusters == 0 || root <= 1)
        return std::nullopt;
    // Sector numbers are below 2^32 and sectors at most 4 KiB: 2^44 at most.
    auto fatOff = checkedAdd<std::int64_t>(v, std::int64_t(readLE32(b, 80)) << sectorShift);
    auto dataOff = checkedAdd<std::int64_t>(v, std::int64_t(readLE32(b, 88)) << sectorShift);
    if (!fatOff || !dataOff)
        return std::nullopt;
    ExFATLister l(image, *fatOff);
    l.m_f = &image;
    l.m_sink = &sink;
    l.m_control = &control;
    l.m_includeExisting = includeExisting;
    l.m_german = german;
    l.m_dataOff = *dataOff;
    l.m_clusters = clusters;
    // Both sizes are powers of two: shifts 9 and 3 give 1 << 12, clusters of 4096 bytes.
    l.m_clusterSize = std::int64_t(1) << (sectorShift + clusterShift);
    l.m_rootCluster = root;
    // Whole clusters present in the image. The chain budget follows the smaller of this and the
    // stated count, so a false count in the boot sector cannot inflate it.
    std::int64_t inImage = image.size() > l.m_dataOff ? (image.size() - l.m_dataOff) / l.m_clusterSize : 0;
    l.m_budget = FolderBudget(image.size());
    l.m_chainBudget = 2 * std::uint64_t(std::min<std::int64_t>(inImage, clusters)) + kChainSlack;
    const std::uint64_t held = heldClusterLimit(image.size(), l.m_dataOff, l.m_clusterSize, clusters);
    l.m_visited = ClusterSet(held);
    l.m_folderClusters = ClusterSet(held);
    return l;
}

bool ExFATLister::inRange(std::uint32_t cluster) const
{
    // Valid numbers run from 2 to m_clusters + 1. The sum is made in 64 bits because it could wrap
    // in 32.
    return cluster >= 2 && std::uint64_t(cluster) < std::uint64_t(m_clusters) + 2;
}

std::optional<std::int64_t> ExFATLister::clusterOffset(std::uint32_t cluster) const
{
    if (cluster < 2)
        return std::nullopt;
    // Cluster 2 is the first of the data area: with 4096-byte clusters, cluster 5 lies 12288 bytes
    // after m_dataOff.
    auto rel = checkedMul<std::int64_t>(std::int64_t(cluster) - 2, m_clusterSize);
    return rel ? checkedAdd(m_dataOff, *rel) : std::nullopt;
}

std::vector<std::uint32_t> ExFATLister::chain(std::uint32_t start, std::uint64_t maxCount)
{
    // Each cluster has a four-byte table entry naming its successor. Values below 2 and from
    // 0xFFFFFFF7 up name none and end the chain.
    auto next = [&](std::uint32_t c) -> std::optional<std::uint32_t> {
        std::uint32_t n = m_table.value(std::int64_t(c) * 4, 4);
        if (n < 2 || n > 0xFFFFFFF6)
            return std::nullopt;
        return n;
    };
    auto out =
        distinctChain(start, std::min(maxCount, m_chainBudget), next, [this](std::uint32_t c) { return inRange(c); });
    // Every chain, of folders and files alike, uses up the same budget, so later chains get only
    // what earlier ones left.
    m_chainBudget -= out.size();
    return out;
}

Bytes ExFATLister::readData(std::uint32_t first, std::int64_t length, bool contiguous)
{
    const std::int64_t bound = m_budget.room();
    if (bound <= 0) {
        ++m_damage.cutFolders;
        return {};
    }
    if (contiguous) {
        auto start = clusterOffset(first);
        if (!start)
            return {};
        // A contiguous folder without a stated length has no chain to show its end, so 16 clusters
        // are tried.
        std::int64_t n = length > 0 ? length : 16 * m_clusterSize;
        if (n > bound)
            ++m_damage.cutFolders;
        return m_f->readUncached(*start, std::min(n, bound));
    }
    // Never more clusters than a folder's bound takes: the length may be
    // anything up to 2^63.
    std::uint64_t folderClusters = std::uint64_t(bound / m_clusterSize) + 1;
    // Rounds up without adding to the length first, which could overflow: 10000 bytes in 4096-byte
    // clusters give 2 + 1 = 3. The root comes with length 0 and gets the fixed maximum.
    std::uint64_t maxCount = length > 0 ? std::uint64_t(length / m_clusterSize + (length % m_clusterSize != 0)) : 65536;
    std::uint64_t limit = std::min(maxCount, folderClusters);
    // One cluster more than is read tells whether the folder goes on.
    auto clusters = chain(first, limit + 1);
    // The chain budget spent stops a folder as much as its bound does; a
    // chain longer than a stated length is no cut: the length rules.
    if (m_chainBudget == 0 || (clusters.size() > limit && (limit < maxCount || length <= 0)))
        ++m_damage.cutFolders;
    // Drops the extra cluster that was fetched only to see whether the chain goes on.
    clusters.resize(std::min<std::size_t>(clusters.size(), limit));
    // A cluster holds one folder's entries only (see the FAT lister).
    auto taken =
        std::find_if(clusters.begin(), clusters.end(), [this](std::uint32_t c) { return !m_folderClusters.insert(c); });
    clusters.erase(taken, clusters.end());
    return readClusters(
        *m_f, clusters, m_clusterSize, [this](std::uint32_t c) { return clusterOffset(c); }, bound);
}

void ExFATLister::run()
{
    Bytes root;
    // With a root outside the volume or the image the data stays empty, the walk finds nothing,
    // and the note still reaches the sink.
    if (auto at = clusterOffset(m_rootCluster); !inRange(m_rootCluster) || !at || *at >= m_f->size()) {
        m_damage.rootOutside = m_rootCluster;
    } else {
        // Marked before the walk, so that an entry pointing back to the root is not followed.
        m_visited.insert(m_rootCluster);
        root = readData(m_rootCluster, 0, false);
    }
    walkHeld(root, "", false, 0);
    for (auto& note : m_damage.notes(m_german))
        m_sink->notes.push_back(std::move(note));
}

// A folder's data stays in memory while its subfolders are walked, so its size is taken from the
// budget for just that time and readData sees only the room left. Each take needs its equal
// release.
void ExFATLister::walkHeld(const Bytes& data, const std::string& path, bool parentDeleted, int depth)
{
    m_budget.take(static_cast<std::int64_t>(data.size()));
    walk(data, path, parentDeleted, depth);
    m_budget.release(static_cast<std::int64_t>(data.size()));
}

void ExFATLister::walk(ByteView data, const std::string& path, bool parentDeleted, int depth)
{
    if (depth > kMaxFolderDepth || m_sink->full())
        return;
    std::size_t k = 0;
    while (k + 32 <= data.size()) {
        if (m_control->cancelCheck())
            return;
        std::uint8_t t = data[k];
        // Type 0 marks the end of the folder's entries.
        if (t == 0x00)
            return;
        std::size_t count = byteAt(data, std::int64_t(k) + 1);
        std::size_t setEnd = k + 32 + 32 * count;
        // count is the number of entries after the first: 3 make a set of 128 bytes. 0x85 is a set
        // in use and 0x05 a deleted one; OR with 0x80 lets the stream entry match in both states.
        // At least one more entry must follow for the name.
        bool isSet = (t == 0x85 || t == 0x05) && count >= 2 && setEnd <= data.size() && (data[k + 32] | 0x80) == 0xC0;
        // Moves on by one entry only, so a damaged set does not hide an intact one after it.
        if (!isSet) {
            k += 32;
            continue;
        }
        ByteView stream = data.subspan(k + 32, 32);
        EntrySet set;
        set.directory = (data[k + 4] & 0x10) != 0;
        std::uint8_t flags = stream[1];
        std::size_t nameLength = stream[3];
        set.first = readLE32(stream, 20);
        // A length of 2^63 or more turns negative here; addFile drops such a file, and readData
        // treats such a folder as having no stated length.
        set.length = static_cast<std::int64_t>(readLE64(stream, 24));
        std::vector<std::uint16_t> units;
        for (std::size_t j = 2; j <= count; ++j) {
            ByteView e = data.subspan(k + 32 * j, 32);
            if ((e[0] | 0x80) != 0xC1)
                continue;
            auto piece = utf16Units(e, 2, 15);
            units.insert(units.end(), piece.begin(), piece.end());
        }
        // Each name entry carries 15 units, padding included: a name of 20 units comes as 30 and
        // is cut to 20. If name entries are missing, the name stays shorter than stated.
        units.resize(std::min(units.size(), nameLength));
        set.name = utf16Text(units);
        // The upper half holds the date and the lower half the time.
        std::uint32_t stamp = readLE32(data, std::int64_t(k) + 8);
        set.modified = fatTimestamp(std::uint16_t(stamp >> 16), std::uint16_t(stamp & 0xFFFF));
        set.deleted = t == 0x05 || parentDeleted;
        // For a deleted set the table is not consulted, whatever its flag says; its clusters are
        // assumed to follow one another.
        set.contiguous = set.deleted || (flags & 0x02) != 0;
        if (set.directory) {
            // Counts only folders that would have been walked had they been less deep, not
            // repeated or invalid ones.
            if (inRange(set.first) && !m_visited.contains(set.first) && depth >= kMaxFolderDepth) {
                ++m_damage.tooDeep;
            } else if (inRange(set.first) && !m_visited.contains(set.first)) {
                // Marked before going down, so a folder that contains itself is not entered again.
                // Passing set.deleted on makes everything below a deleted folder deleted too.
                m_visited.insert(set.first);
                walkHeld(readData(set.first, set.length, set.contiguous), joinedPath(path, set.name), set.deleted,
                         depth + 1);
            }
        } else {
            addFile(set, path);
        }
        k = setEnd;
    }
}

void ExFATLister::addFile(const EntrySet& set, const std::string& path)
{
    // Empty files and files with no valid first cluster have no content to locate, and existing
    // files are listed only on request.
    if (set.length <= 0 || !inRange(set.first) || !(set.deleted || m_includeExisting) || m_sink->full())
        return;
    auto start = clusterOffset(set.first);
    if (!start)
        return;
    RecoverableFile file;
    if (set.contiguous) {
        ContiguousRun piece = contiguousRun(*start, set.length, m_f->size(), m_german);
        file.runs.push_back(piece.run);
        file.note = std::move(piece.note);
    } else {
        // A length near 2^63 would overflow the cluster count: the chain is
        // bounded by the cluster count anyway.
        std::uint64_t need = std::uint64_t(set.length / m_clusterSize + (set.length % m_clusterSize != 0)) + 1;
        auto clusters = chain(set.first, std::min<std::uint64_t>(need, std::uint64_t(m_clusters) + 2));
        auto runs = chainRuns(clusters, m_clusterSize, set.length, m_f->size(),
                              [this](std::uint32_t c) { return clusterOffset(c); });
        // Read after chain() has drawn on the budget, so it also covers a budget that this very
        // file used up.
        const bool budgetSpent = m_chainBudget == 0;
        file.note = shortChainNote(runs, set.length, budgetSpent, m_german);
        if (budgetSpent && !runs.cut && !file.note.empty())
            ++m_damage.chainCutFiles;
        file.runs = std::move(runs.runs);
    }
    // A note already set by the run calculation says something more specific and is kept.
    if (set.deleted && file.note.empty())
        file.note = pickText(m_german, "Deleted: the content is assumed to be contiguous and may be overwritten.",
                             "Gelöscht: Der Inhalt wird als zusammenhängend angenommen und kann überschrieben sein.");
    file.name = set.name;
    file.path = path;
    file.size = set.length;
    file.deleted = set.deleted;
    file.modified = set.modified;
    m_sink->add(std::move(file));
}

}  // namespace halvora::analysis
