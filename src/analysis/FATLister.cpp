/*
 * Reads a FAT volume's layout from its boot sector, then walks the folder tree depth first and
 * hands each file found to the sink. open() has to succeed first, as it fills every field the
 * other methods rely on. run() reads the root, walk() decodes its 32-byte slots, and each folder
 * slot goes through walkFolder() and walkHeld() back into walk(). Present items follow their FAT
 * chain, while deleted ones are read as one stretch from their first cluster. The two cluster sets
 * and two budgets are shared by the whole walk, so looped or crossed chains still come to an end.
 */
#include "analysis/FATLister.h"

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

// A long name has at most 20 pieces (255 units); more in a row are damage,
// and only the last ones can belong to the short entry after them.
constexpr std::size_t kMaxLongNamePieces = 20;

// Clearing the lowest set bit leaves 0 only if it was the sole one: 8 & 7 is 0, but 12 & 11 is 8.
// Zero would pass that test, so it is turned down first.
bool isPowerOfTwo(std::uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Rotates the 8-bit sum right by one, then adds the next of the 11 short-name bytes, wrapping at
// 256. A sum of 0x41 rotates to 0xA0, and adding 0x42 gives 0xE2. Each long-name piece stores this
// sum, which ties it to its short entry.
std::uint8_t longNameChecksum(ByteView e)
{
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + byteAt(e, i));
    return sum;
}

// The 13 units of one long-name piece, up to the first 0x0000 or 0xFFFF.
std::vector<std::uint16_t> longNamePiece(ByteView e)
{
    // The units lie in groups of 5, 6 and 2, because the attribute, checksum and cluster fields
    // sit between them.
    static constexpr int kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<std::uint16_t> units;
    for (int off : kOffsets) {
        std::uint16_t u = readLE16(e, off);
        if (u == 0x0000 || u == 0xFFFF)
            break;
        units.push_back(u);
    }
    return units;
}

std::string trimmed(const std::string& s)
{
    auto notSpace = [](unsigned char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f';
    };
    auto b = std::find_if(s.begin(), s.end(), notSpace);
    // base() turns the reverse hit into the position just past the last kept character. For a
    // string of blanks only, b is the end and e the beginning, hence the b < e test before the
    // copy.
    auto e = std::find_if(s.rbegin(), s.rend(), notSpace).base();
    return b < e ? std::string(b, e) : std::string();
}

// Joins the blank-padded 8-byte base and 3-byte extension, so "README  TXT" becomes "README.TXT";
// an empty extension adds no dot.
std::string shortName(ByteView e)
{
    std::uint8_t raw[11];
    for (int i = 0; i < 11; ++i)
        raw[i] = byteAt(e, i);
    // A stored 0x05 stands for a real first character 0xE5, since 0xE5 itself marks a deleted
    // slot. The next test looks at the untouched entry, not at raw, so such a name is not taken
    // for a deleted one.
    if (raw[0] == 0x05)
        raw[0] = 0xE5;
    if (byteAt(e, 0) == 0xE5)
        raw[0] = '_';
    std::string base = trimmed(latin1Text(ByteView(raw, 8), 0, 8));
    std::string ext = trimmed(latin1Text(ByteView(raw + 8, 3), 0, 3));
    return ext.empty() ? base : base + "." + ext;
}

}  // namespace

// One decoded short entry, passed from walk() to addFile() or walkFolder(). `deleted` is also set
// for whatever lies below a deleted folder.
struct FATLister::Entry {
    std::string name;
    std::uint32_t cluster = 0;
    std::int64_t size = 0;
    bool deleted = false;
    bool directory = false;
    std::string modified;
};

std::optional<FATLister> FATLister::open(RawFile& image, std::int64_t v, EntrySink& sink, const JobControl& control,
                                         bool includeExisting, bool german)
{
    Bytes b = image.readUncached(v, 512);
    std::uint32_t bps = readLE16(b, 11);
    std::uint32_t spc = byteAt(b, 13);
    std::uint32_t reserved = readLE16(b, 14);
    std::uint32_t fatCount = byteAt(b, 16);
    std::uint32_t rootEntries = readLE16(b, 17);
    // The 16-bit count is 0 when the number needs the 32-bit field; the FAT size below works the
    // same way.
    std::uint32_t totalSectors = readLE16(b, 19) != 0 ? readLE16(b, 19) : readLE32(b, 32);
    std::uint32_t fatSectors = readLE16(b, 22) != 0 ? readLE16(b, 22) : readLE32(b, 36);
    // These checks also protect the divisions by bps and spc further down.
    bool bpsOk = bps == 512 || bps == 1024 || bps == 2048 || bps == 4096;
    if (!bpsOk || !isPowerOfTwo(spc) || reserved == 0 || fatCount < 1 || fatCount > 4 || fatSectors == 0 ||
        totalSectors == 0)
        return std::nullopt;
    // All sector counts are below 2^32 and the factors small: 64 bits hold them.
    std::int64_t rootSectors = (std::int64_t(rootEntries) * 32 + bps - 1) / bps;
    // The volume holds reserved sectors, FATs, fixed root and data, in that order. With 1 reserved
    // sector, 2 FATs of 9 and 224 root entries at 512 bytes, the FATs end at sector 19, the root
    // takes 14 and data starts at 33.
    std::int64_t fatEnd = std::int64_t(reserved) + std::int64_t(fatCount) * fatSectors;
    std::int64_t dataStart = fatEnd + rootSectors;
    // Past this point at least one data sector exists, so the cluster count cannot turn negative.
    if (dataStart >= totalSectors)
        return std::nullopt;
    auto fatOff = checkedAdd<std::int64_t>(v, std::int64_t(reserved) * bps);
    auto rootOff = checkedAdd<std::int64_t>(v, fatEnd * bps);
    auto dataOff = checkedAdd<std::int64_t>(v, dataStart * bps);
    if (!fatOff || !rootOff || !dataOff)
        return std::nullopt;

    FATLister l(image, *fatOff);
    l.m_f = &image;
    l.m_sink = &sink;
    l.m_control = &control;
    l.m_includeExisting = includeExisting;
    l.m_german = german;
    l.m_bps = bps;
    l.m_clusters = static_cast<std::uint32_t>((totalSectors - dataStart) / spc);
    // The cluster count alone settles the type, whatever label the boot sector carries: 4084
    // clusters are FAT12, 4085 are FAT16 and 65525 are FAT32.
    l.m_fatType = l.m_clusters < 4085 ? 12 : l.m_clusters < 65525 ? 16 : 32;
    l.m_rootOff = *rootOff;
    l.m_rootSize = rootSectors * bps;
    l.m_dataOff = *dataOff;
    l.m_clusterSize = std::int64_t(spc) * bps;
    l.m_rootCluster = readLE32(b, 44);
    // Clusters that fit in the image bound the chain budget, so an inflated count in a damaged
    // boot sector does not. If 1000 fit and a million are claimed, the budget is 2000 plus the
    // slack.
    std::int64_t inImage = image.size() > l.m_dataOff ? (image.size() - l.m_dataOff) / l.m_clusterSize : 0;
    l.m_budget = FolderBudget(image.size());
    l.m_chainBudget = 2 * std::uint64_t(std::min<std::int64_t>(inImage, l.m_clusters)) + kChainSlack;
    const std::uint64_t held = heldClusterLimit(image.size(), l.m_dataOff, l.m_clusterSize, l.m_clusters);
    l.m_visited = ClusterSet(held);
    l.m_folderClusters = ClusterSet(held);
    return l;
}

std::uint32_t FATLister::fatEntry(std::uint32_t c)
{
    if (m_fatType == 12) {
        // Entries are one and a half bytes long, so two share a middle byte. Cluster 2 reads bytes
        // 3 and 4 and keeps the low 12 bits; cluster 3 reads bytes 4 and 5 and keeps the high 12.
        std::uint32_t v = m_table.value(std::int64_t(c) + c / 2, 2);
        return (c & 1) ? v >> 4 : v & 0x0FFF;
    }
    if (m_fatType == 16)
        return m_table.value(std::int64_t(c) * 2, 2);
    // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
    return m_table.value(std::int64_t(c) * 4, 4) & 0x0FFFFFFF;
}

std::vector<std::uint32_t> FATLister::chain(std::uint32_t start, std::uint64_t maxCount)
{
    // Larger values are end-of-chain marks, and 0 and 1 name no data cluster, so either stops the
    // chain.
    const std::uint32_t last = m_fatType == 12 ? 0xFF7 : m_fatType == 16 ? 0xFFF7 : 0x0FFFFFF7;
    auto next = [&](std::uint32_t c) -> std::optional<std::uint32_t> {
        std::uint32_t n = fatEntry(c);
        if (n < 2 || n > last)
            return std::nullopt;
        return n;
    };
    auto out =
        distinctChain(start, std::min(maxCount, m_chainBudget), next, [this](std::uint32_t c) { return inRange(c); });
    // Files and folders draw on the same budget. The count asked for never exceeded it, so the
    // subtraction cannot wrap.
    m_chainBudget -= out.size();
    return out;
}

// Data clusters are numbered from 2, so a volume of 100 has clusters 2 to 101. The sum is done in
// 64 bits because the count may lie close to 2^32.
bool FATLister::inRange(std::uint32_t cluster) const
{
    return cluster >= 2 && std::uint64_t(cluster) < std::uint64_t(m_clusters) + 2;
}

// Cluster 2 sits at the start of the data area, so with 4096-byte clusters number 5 lies 12288
// bytes in. There is no upper bound here; inRange() checks that.
std::optional<std::int64_t> FATLister::clusterOffset(std::uint32_t cluster) const
{
    if (cluster < 2)
        return std::nullopt;
    auto rel = checkedMul<std::int64_t>(std::int64_t(cluster) - 2, m_clusterSize);
    return rel ? checkedAdd(m_dataOff, *rel) : std::nullopt;
}

Bytes FATLister::readData(std::uint32_t start, std::uint64_t maxCount)
{
    if (start == 0)
        return m_f->readUncached(m_rootOff, m_rootSize);
    const std::int64_t room = m_budget.room();
    if (room <= 0) {
        ++m_damage.cutFolders;
        return {};
    }
    std::uint64_t limit = std::min(maxCount, std::uint64_t(kMaxDirectoryBytes / m_clusterSize) + 1);
    // One cluster more than is read tells whether the folder goes on.
    auto clusters = chain(start, limit + 1);
    // The chain budget spent stops a folder as much as its length does.
    bool cut = clusters.size() > limit || m_chainBudget == 0;
    // The extra cluster has to go before the next step, or it would be marked as taken without
    // having been read.
    clusters.resize(std::min<std::size_t>(clusters.size(), limit));
    // A cluster holds one folder's entries only: a chain that runs into
    // another folder's clusters ends there, so no folder is read twice in
    // part and the whole walk reads each cluster at most once.
    auto taken =
        std::find_if(clusters.begin(), clusters.end(), [this](std::uint32_t c) { return !m_folderClusters.insert(c); });
    clusters.erase(taken, clusters.end());
    // A folder adds one to the count even if several limits stopped it.
    if (cut || static_cast<std::int64_t>(clusters.size()) * m_clusterSize > room + m_clusterSize)
        ++m_damage.cutFolders;
    return readClusters(
        *m_f, clusters, m_clusterSize, [this](std::uint32_t c) { return clusterOffset(c); }, room);
}

void FATLister::run()
{
    Bytes root;
    if (m_fatType != 32) {
        root = m_f->readUncached(m_rootOff, m_rootSize);
    } else if (auto at = clusterOffset(m_rootCluster); !inRange(m_rootCluster) || !at || *at >= m_f->size()) {
        // The root stays empty, so the walk finds nothing and the note tells why.
        m_damage.rootOutside = m_rootCluster;
    } else {
        // An entry that points back at the root is then passed over by walkFolder().
        m_visited.insert(m_rootCluster);
        root = readData(m_rootCluster, 65536);
    }
    walkHeld(root, "", false, 0);
    // The damage counts are final only once the whole walk has returned.
    for (auto& note : m_damage.notes(m_german))
        m_sink->notes.push_back(std::move(note));
}

void FATLister::walkHeld(const Bytes& data, const std::string& path, bool parentDeleted, int depth)
{
    // Taking before the walk and releasing after it makes the budget cover the folders open on the
    // current path, not all those read so far.
    m_budget.take(static_cast<std::int64_t>(data.size()));
    walk(data, path, parentDeleted, depth);
    m_budget.release(static_cast<std::int64_t>(data.size()));
}

void FATLister::walk(ByteView data, const std::string& path, bool parentDeleted, int depth)
{
    if (depth > kMaxFolderDepth || m_sink->full())
        return;
    // Long-name pieces come before their short entry, so they are gathered across slots until that
    // entry uses them or something else drops them.
    std::vector<std::vector<std::uint16_t>> pieces;
    std::optional<std::uint8_t> storedChecksum;
    for (std::size_t k = 0; k + 32 <= data.size(); k += 32) {
        if (m_control->cancelCheck())
            return;
        ByteView e = data.subspan(k, 32);
        std::uint8_t first = e[0];
        // A zero first byte ends the directory; what follows it is not in use.
        if (first == 0)
            return;
        std::uint8_t attr = e[11];
        // Must come before the test for 0x08, since a long-name piece has that bit set too.
        if ((attr & 0x3F) == 0x0F) {
            if (pieces.size() == kMaxLongNamePieces)
                pieces.erase(pieces.begin());
            pieces.push_back(longNamePiece(e));
            storedChecksum = e[13];
            continue;
        }
        bool dotEntry = e[0] == '.' && (e[1] == ' ' || e[1] == '.');
        // Volume labels are no files, and "." and ".." would lead back to this folder or its
        // parent. Pieces gathered so far are dropped so that they don't name the next entry.
        if ((attr & 0x08) || dotEntry) {
            pieces.clear();
            continue;
        }
        Entry entry;
        // Deletion overwrites the first name byte, which the checksum covers, so a deleted entry
        // takes its pieces by position alone. A present one needs a matching sum.
        if (!pieces.empty() && (first == 0xE5 || longNameChecksum(e) == storedChecksum)) {
            std::vector<std::uint16_t> units;
            // The last part of a name is stored first. A 20-unit name has units 14 to 20 in the
            // first slot and 1 to 13 in the second, so going backwards restores the order.
            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
                units.insert(units.end(), it->begin(), it->end());
            entry.name = utf16Text(units);
        }
        if (entry.name.empty())
            entry.name = shortName(e);
        entry.cluster = readLE16(e, 26);
        // FAT32 keeps the high half of the cluster number apart: 0x0001 here and 0x0005 at offset
        // 26 give 0x00010005.
        if (m_fatType == 32)
            entry.cluster += std::uint32_t(readLE16(e, 20)) << 16;
        entry.size = readLE32(e, 28);
        entry.modified = fatTimestamp(readLE16(e, 24), readLE16(e, 22));
        entry.deleted = first == 0xE5 || parentDeleted;
        entry.directory = (attr & 0x10) != 0;
        if (entry.directory)
            walkFolder(entry, path, depth);
        else
            addFile(entry, path);
        pieces.clear();
    }
}

void FATLister::addFile(const Entry& e, const std::string& path)
{
    if (e.size <= 0 || !inRange(e.cluster) || !(e.deleted || m_includeExisting) || m_sink->full())
        return;
    RecoverableFile file;
    if (e.deleted) {
        auto start = clusterOffset(e.cluster);
        if (!start)
            return;
        ContiguousRun piece = contiguousRun(*start, e.size, m_f->size(), m_german);
        file.runs.push_back(piece.run);
        file.note = std::move(piece.note);
        // Deleting a file sets its FAT entries to 0, so another value means the cluster was given
        // out again. This note replaces the one about the run.
        if (fatEntry(e.cluster) != 0)
            file.note = pickText(m_german, "The first cluster is in use again; the file is probably overwritten.",
                                 "Der erste Cluster ist wieder belegt, die Datei ist vermutlich überschrieben.");
    } else {
        // Rounds the size up to whole clusters and asks for one more: 10000 bytes at 4096 need 3,
        // so up to 4 are fetched.
        auto clusters = chain(e.cluster, std::uint64_t(e.size + m_clusterSize - 1) / m_clusterSize + 1);
        auto runs = chainRuns(clusters, m_clusterSize, e.size, m_f->size(),
                              [this](std::uint32_t c) { return clusterOffset(c); });
        // Has to be read after chain(), which may itself have used up the budget.
        const bool budgetSpent = m_chainBudget == 0;
        file.note = shortChainNote(runs, e.size, budgetSpent, m_german);
        if (budgetSpent && !runs.cut && !file.note.empty())
            ++m_damage.chainCutFiles;
        file.runs = std::move(runs.runs);
    }
    file.name = e.name;
    file.path = path;
    file.size = e.size;
    file.deleted = e.deleted;
    file.modified = e.modified;
    m_sink->add(std::move(file));
}

void FATLister::walkFolder(const Entry& e, const std::string& path, int depth)
{
    // Each folder is walked once at most, which stops loops and folders reached by two entries.
    if (!inRange(e.cluster) || m_visited.contains(e.cluster))
        return;
    // Tested before the folder is marked as visited, so a shorter path can still reach it later.
    if (depth >= kMaxFolderDepth) {
        ++m_damage.tooDeep;
        return;
    }
    m_visited.insert(e.cluster);
    std::string sub = joinedPath(path, e.name);
    if (!e.deleted) {
        walkHeld(readData(e.cluster, 65536), sub, false, depth + 1);
        return;
    }
    auto start = clusterOffset(e.cluster);
    if (!start)
        return;
    // Only a folder whose own "." and ".." entries still stand is taken as
    // still holding its entries.
    Bytes head = m_f->readUncached(*start, 64);
    if (head.size() < 64 || head[0] != '.' || head[32] != '.')
        return;
    const std::int64_t room = m_budget.room();
    if (room < 16 * m_clusterSize)
        ++m_damage.cutFolders;
    // With no chain the folder's length is unknown, so at most 16 clusters are read and walk()
    // stops at the first zero slot. These clusters are not entered in m_folderClusters, so a
    // present folder can still claim them.
    walkHeld(m_f->readUncached(*start, std::min(16 * m_clusterSize, room)), sub, true, depth + 1);
}

}  // namespace halvora::analysis
