/*
 * Turns raw volume values into the parts of a listing: time text, bounded runs, joined paths,
 * folder bytes and notes in English or German. The functions share no state; each works from its
 * arguments, and only readClusters touches the image. Cluster numbers gathered from a chain go to
 * readClusters for folder data, while for file data the finished runs go to shortChainNote, which
 * explains a shortfall. Data without a chain gets its run and its note from contiguousRun in one
 * step. Damage counted in WalkDamage becomes text through notes.
 */
#include "analysis/ListingPieces.h"

#include "analysis/RawFile.h"
#include "analysis/Texts.h"

#include <algorithm>
#include <cstdio>

namespace halvora::analysis {

std::string fatTimestamp(std::uint16_t date, std::uint16_t time)
{
    // Only the date decides: a time word beside a zero date is dropped, while a zero time with a
    // date prints as 00:00.
    if (date == 0)
        return {};
    char buf[64];
    // The date word holds the years since 1980 in its top 7 bits, then 4 bits of month and 5 of
    // day; the time word holds 5 bits of hour, then 6 of minute. Date 0x5A21 and time 0x6C00 give
    // 45, 1, 1 and 13, 32, so "2025-01-01 13:32".
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld %02ld:%02ld", 1980L + (date >> 9), long((date >> 5) & 15),
                  long(date & 31), long(time >> 11), long((time >> 5) & 63));
    return buf;
}

std::uint64_t heldClusterLimit(std::int64_t imageSize, std::int64_t dataOffset, std::int64_t clusterSize,
                               std::uint32_t clusters)
{
    // Rounds up so that a cluster the image holds only in part counts. An image of 10000 bytes
    // with data from 2000 and clusters of 4096 gives (8000 + 4095) / 4096 = 2, so the limit is 4
    // and clusters 2 and 3 are held. clusterSize must not be zero once the image reaches past
    // dataOffset.
    std::int64_t touched = imageSize > dataOffset ? (imageSize - dataOffset + clusterSize - 1) / clusterSize : 0;
    return 2 + std::uint64_t(std::min<std::int64_t>(touched, clusters));
}

std::string imageEndsNote(bool german)
{
    return pickText(german, "The image ends before the end of the file.", "Das Abbild endet vor dem Dateiende.");
}

std::string shortChainNote(const ChainRuns& runs, std::int64_t size, bool budgetSpent, bool german)
{
    std::int64_t total = 0;
    for (const Run& r : runs.runs)
        total += r.len;
    // Also the way out for an empty file: with size 0 even an empty run list is complete.
    if (total >= size)
        return {};
    // The image end is asked first, so a chain that was both cut there and short of budget is
    // reported as cut.
    if (runs.cut)
        return imageEndsNote(german);
    if (budgetSpent)
        return pickText(german,
                        "The listing's limit for following cluster chains was reached: only the start of the file "
                        "is listed.",
                        "Die Grenze der Liste für das Verfolgen von Cluster-Ketten ist erreicht: Nur der Anfang der "
                        "Datei ist aufgeführt.");
    return pickText(german, "The cluster chain ends before the file does; the rest is missing.",
                    "Die Cluster-Kette endet vor dem Dateiende; der Rest fehlt.");
}

std::vector<std::string> WalkDamage::notes(bool german) const
{
    std::vector<std::string> out;
    // Tests whether a number was recorded, not its value, so a root cluster of 0 is reported too.
    if (rootOutside)
        out.push_back(pickText(german, "The root folder's first cluster (", "Der erste Cluster des Stammordners (") +
                      std::to_string(*rootOutside) +
                      pickText(german, ") lies outside the volume or past the image end: its entries cannot be listed.",
                               ") liegt außerhalb des Datenträgers oder hinter dem Ende des Abbilds: Seine Einträge "
                               "können nicht aufgeführt werden."));
    if (cutFolders > 0)
        out.push_back(
            std::to_string(cutFolders) +
            pickText(german, " folder(s) are longer than the listing reads; their later entries are not listed.",
                     " Ordner sind länger, als die Liste liest; ihre späteren Einträge sind nicht aufgeführt."));
    if (tooDeep > 0)
        out.push_back(std::to_string(tooDeep) + pickText(german, " folder(s) more than ", " Ordner in mehr als ") +
                      std::to_string(kMaxFolderDepth) +
                      pickText(german, " levels deep were not read, nor anything inside them.",
                               " Ebenen Tiefe wurden nicht gelesen, auch nichts darin."));
    if (chainCutFiles > 0)
        out.push_back(std::to_string(chainCutFiles) +
                      pickText(german,
                               " file(s) are listed with only the start of their data: the listing's limit for "
                               "following cluster chains was reached.",
                               " Datei(en) sind nur mit dem Anfang ihrer Daten aufgeführt: Die Grenze der Liste für "
                               "das Verfolgen von Cluster-Ketten ist erreicht."));
    return out;
}

std::string listCutOffNote(std::size_t entries, bool german)
{
    return pickText(german, "The list was cut off at ", "Die Liste wurde bei ") + std::to_string(entries) +
           pickText(german, " entries.", " Einträgen abgeschnitten.");
}

ContiguousRun contiguousRun(std::int64_t start, std::int64_t size, std::int64_t imageSize, bool german)
{
    ContiguousRun out{{start, size, false}, {}};
    // start + size may not fit in 64 bits on a damaged entry: compare by
    // subtraction instead (start is never negative here).
    if (start >= imageSize || size > imageSize - start) {
        // For an image of 1000 bytes, start 900 with size 200 leaves a run of 100; start 1000 or
        // beyond leaves a run of length 0 that keeps its start. Both get the note.
        out.run.len = start < imageSize ? imageSize - start : 0;
        out.note = imageEndsNote(german);
    }
    return out;
}

std::string pathComponent(const std::string& name)
{
    if (name.empty())
        return "_";
    std::string out = name;
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

std::string joinedPath(const std::string& path, const std::string& name)
{
    // Only the name is cleaned; `path` must already be built from cleaned components, since its
    // slashes are kept as separators.
    return path.empty() ? pathComponent(name) : path + "/" + pathComponent(name);
}

Bytes readClusters(RawFile& image, const std::vector<std::uint32_t>& clusters, std::int64_t clusterSize,
                   const std::function<std::optional<std::int64_t>(std::uint32_t)>& clusterOffset, std::int64_t limit)
{
    Bytes out;
    // Reserved at once: doubling while it grows would hold up to twice the
    // folder's bytes. Pages that the image does not fill are never touched.
    if (limit > 0 && clusterSize > 0)
        out.reserve(static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(clusters.size()), limit / clusterSize + 1) * clusterSize));
    // A negative limit reads nothing, while a limit of 0 still lets one cluster in, because the
    // loop runs as long as the size has not passed the limit.
    std::size_t i = 0;
    while (i < clusters.size() && static_cast<std::int64_t>(out.size()) <= limit) {
        auto pos = clusterOffset(clusters[i]);
        std::size_t j = i + 1;
        // Only the first cluster's offset is asked for, so clusters with consecutive numbers must
        // also lie one after the other in the image.
        while (pos && j < clusters.size() && clusters[j] == clusters[j - 1] + 1)
            ++j;
        if (!pos || *pos >= image.size()) {
            ++i;
            continue;
        }
        // Past the bound by at most one cluster, as when read one by one.
        std::int64_t room = limit - static_cast<std::int64_t>(out.size()) + clusterSize;
        // Whole clusters only. With limit 10000, clusters of 4096 and an empty buffer, room is
        // 14096, which gives 3 clusters or 12288 bytes: the first size above the limit.
        std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(j - i), room / clusterSize) * clusterSize;
        if (want <= 0)
            break;
        // Straight into the folder's buffer: a piece read apart and then
        // copied would hold the folder's bytes twice for a moment.
        std::size_t at = out.size();
        // The check against the image size above leaves at least one byte to read, so &out[at] is
        // a valid element.
        out.resize(at + static_cast<std::size_t>(std::min(want, image.size() - *pos)));
        // Shrinks the buffer to what was really read, so a short read leaves no zero bytes that
        // would pass for folder data.
        out.resize(at + static_cast<std::size_t>(image.readUncachedTo(*pos, std::int64_t(out.size() - at), &out[at])));
        i = j;
    }
    return out;
}

}  // namespace halvora::analysis
