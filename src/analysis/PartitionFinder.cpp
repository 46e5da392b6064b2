#include "analysis/PartitionFinder.h"

#include "analysis/FileSystemDetection.h"
#include "analysis/Gpt.h"
#include "analysis/RawFile.h"
#include "analysis/Texts.h"
#include "platform/CheckedMath.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace halvora::analysis {

namespace {

using platform::checkedAdd;

constexpr std::int64_t kProbeBytes = 4096;

// A table entry and whether it is an MBR extended-partition container: a
// container only holds further tables, so the file systems inside it are not
// taken as known.
struct TableEntry {
    FoundPartition partition;
    bool container = false;
};

std::string format(const char* pattern, long long a, long long b = 0)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

bool readPrimaryGpt(RawFile& image, std::vector<TableEntry>& table, std::vector<std::string>& notes, bool german)
{
    std::int64_t sector = 512;
    auto gpt = readGPT(image, 512, 512, "GPT", german);
    if (!gpt) {
        sector = 4096;
        gpt = readGPT(image, 4096, 4096, "GPT", german);
    }
    if (!gpt)
        return false;
    for (auto& p : *gpt)
        table.push_back({std::move(p), false});
    notes.push_back(format(pickText(german, "Primary GPT found (sector size %lld), %lld partition(s).",
                                    "Primäre GPT gefunden (Sektorgröße %lld), %lld Partition(en)."),
                           sector, static_cast<long long>(gpt->size())));
    return true;
}

void readBackupGpt(RawFile& image, bool primaryFound, std::vector<TableEntry>& table, std::vector<std::string>& notes,
                   bool german)
{
    const char* source = "GPT (Sicherung)";
    std::optional<std::vector<FoundPartition>> gpt;
    if (image.size() - 512 >= 1)
        gpt = readGPT(image, image.size() - 512, 512, source, german);
    if (!gpt && image.size() - 4096 >= 1)
        gpt = readGPT(image, image.size() - 4096, 4096, source, german);
    if (!gpt)
        return;
    if (primaryFound) {
        notes.push_back(pickText(german, "Backup header at the end is present.", "Sicherungs-Kopf am Ende vorhanden."));
        return;
    }
    for (auto& p : *gpt)
        table.push_back({std::move(p), false});
    notes.push_back(format(
        pickText(german,
                 "The primary GPT header is missing or destroyed. The backup header at the end was found and read "
                 "(%lld partition(s)).",
                 "Der primäre GPT-Kopf fehlt oder ist zerstört. Der Sicherungs-Kopf am Ende wurde gefunden und "
                 "gelesen (%lld Partition(en))."),
        static_cast<long long>(gpt->size())));
}

void readMbr(RawFile& image, std::vector<TableEntry>& table)
{
    Bytes m = image.readUncached(0, 512);
    if (m.size() != 512 || m[510] != 0x55 || m[511] != 0xAA || m[450] == 0xEE)
        return;
    for (std::int64_t at : {446, 462, 478, 494}) {
        std::uint8_t type = m[static_cast<std::size_t>(at + 4)];
        std::int64_t firstLBA = readLE32(m, at + 8), sectors = readLE32(m, at + 12);
        if (sectors == 0 || type == 0 || type == 0xEE)
            continue;
        bool container = type == 0x05 || type == 0x0F || type == 0x85;
        table.push_back({FoundPartition{platform::newUuid(), firstLBA * 512, sectors * 512,
                                        format("MBR-Typ 0x%02llX", type), "MBR", ""},
                         container});
    }
}

void nameTableEntries(RawFile& image, std::vector<TableEntry>& table, bool german)
{
    for (auto& entry : table) {
        FoundPartition& p = entry.partition;
        auto fs = detectFileSystem(image.readUncached(p.offset, kProbeBytes), german);
        if (!fs)
            continue;
        p = FoundPartition{platform::newUuid(), p.offset, p.size ? p.size : fs->size, fs->name, p.source, p.label};
    }
}

bool knownFromTable(const std::vector<TableEntry>& table, std::int64_t pos)
{
    for (const auto& entry : table) {
        const FoundPartition& p = entry.partition;
        if (p.offset == pos)
            return true;
        if (entry.container || !p.size)
            continue;
        auto end = checkedAdd(p.offset, *p.size).value_or(std::numeric_limits<std::int64_t>::max());
        if (p.offset < pos && pos < end)
            return true;
    }
    return false;
}

std::int64_t roundUp(std::int64_t value, std::int64_t step)
{
    if (step < 2 || value % step == 0)
        return value;
    return checkedAdd(value, step - value % step).value_or(std::numeric_limits<std::int64_t>::max());
}

std::vector<FoundPartition> searchFileSystems(RawFile& image, std::int64_t step, const JobControl& control,
                                              const std::function<void(double)>& progress,
                                              const std::vector<TableEntry>& table, bool german)
{
    std::vector<FoundPartition> finds;
    const std::int64_t size = image.size();
    std::int64_t pos = 0, skipUntil = 0;
    Bytes probe;
    while (pos < size) {
        if (control.pausePoint())
            break;
        auto data = image.nextData(pos);
        if (data.kind == platform::DataSeek::Kind::NoData)
            break;
        if (data.kind == platform::DataSeek::Kind::Data && data.offset > pos) {
            pos = roundUp(data.offset, step);
            continue;
        }
        if (pos >= skipUntil) {
            image.readUncachedInto(pos, kProbeBytes, probe);
            auto fs = detectFileSystem(probe, german);
            if (fs && !knownFromTable(table, pos)) {
                finds.push_back(
                    {platform::newUuid(), pos, fs->size, fs->name, pickText(german, "Search", "Suche"), ""});
                // A size that runs past the image end is not trusted to hide
                // the rest: two chance bytes in random data ("HX" at 1024)
                // make an HFSX of petabytes, and every later file system
                // would go unreported.
                auto end = fs->size ? checkedAdd(pos, *fs->size) : std::nullopt;
                if (end && *end <= size)
                    skipUntil = *end;
            }
        }
        pos = checkedAdd(pos, step).value_or(size);
        if (progress)
            progress(static_cast<double>(pos) / static_cast<double>(size));
    }
    return finds;
}

}  // namespace

void sortByOffset(std::vector<FoundPartition>& partitions)
{
    std::stable_sort(partitions.begin(), partitions.end(),
                     [](const FoundPartition& a, const FoundPartition& b) { return a.offset < b.offset; });
}

PartitionSearchResult findPartitions(const std::string& path, std::int64_t step, const JobControl& control,
                                     const std::function<void(double)>& progress, bool german)
{
    PartitionSearchResult result;
    auto image = RawFile::open(path);
    if (!image) {
        result.notes.push_back(
            pickText(german, "The image could not be opened.", "Das Abbild konnte nicht geöffnet werden."));
        return result;
    }
    std::vector<TableEntry> table;
    bool primary = readPrimaryGpt(*image, table, result.notes, german);
    readBackupGpt(*image, primary, table, result.notes, german);
    readMbr(*image, table);
    nameTableEntries(*image, table, german);
    std::vector<FoundPartition> finds;
    if (step >= 1 && image->size() >= 1)
        finds = searchFileSystems(*image, step, control, progress, table, german);
    for (auto& entry : table)
        result.partitions.push_back(std::move(entry.partition));
    if (!finds.empty()) {
        result.notes.push_back(
            format(pickText(german, "The search found %lld file system(s) without an entry in a partition table.",
                            "Die Suche hat %lld Dateisystem(e) ohne Eintrag in einer Partitionstabelle gefunden."),
                   static_cast<long long>(finds.size())));
        result.partitions.insert(result.partitions.end(), finds.begin(), finds.end());
    }
    if (result.partitions.empty())
        result.notes.push_back(pickText(
            german,
            "No partition found. For a single file system without a partition table you can read it under "
            "\u201CDeleted files\u201D with start 0.",
            "Keine Partition gefunden. Bei einem einzelnen Dateisystem ohne Partitionstabelle kannst du es unter "
            "\u201EGel\u00F6schte Dateien\u201C mit Beginn 0 lesen."));
    sortByOffset(result.partitions);
    if (progress)
        progress(1.0);
    return result;
}

}  // namespace halvora::analysis
