/*
 * Finds the partitions of a disk image by reading its GPT and MBR tables and then probing the
 * image at fixed steps for file systems no table accounts for. The tables must be read first,
 * since the search drops a find that an entry already covers. Entries travel with a container flag
 * until the search is over and are then reduced to plain partitions, joined with the finds and
 * sorted by offset. Whatever the user should know on the way, such as damage, left-out entries or
 * missing tails, is appended to one shared list of notes.
 */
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

// Text beyond 511 characters is cut. A pattern with a single placeholder simply leaves `b` unused,
// but each placeholder must be a long long one, because both values are passed as that type.
std::string format(const char* pattern, long long a, long long b = 0)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// A GPT read at one place, with the sector size that worked there.
struct GptAt {
    GptTable table;
    std::int64_t sectorSize = 512;
};

// Tries 512-byte sectors before 4096 and keeps the first that reads as a GPT. The primary header
// is looked for in the second sector, the backup in the last: an image of 1048576 bytes is tried
// at 1048064 and then at 1044480.
std::optional<GptAt> gptAt(RawFile& image, bool backup, bool german)
{
    const char* source = backup ? "GPT (Sicherung)" : "GPT";
    for (std::int64_t sector : {512, 4096}) {
        std::int64_t headerOffset = backup ? image.size() - sector : sector;
        // An image no longer than one sector would put the backup header at 0 or before the image.
        if (headerOffset < 1)
            continue;
        if (auto table = readGPT(image, headerOffset, sector, source, german))
            return GptAt{std::move(*table), sector};
    }
    return std::nullopt;
}

// Called only for a table that is not intact. Several kinds of damage can hold at once and are
// joined with semicolons into one sentence.
std::string damageNote(const GptTable& t, bool backup, bool german)
{
    std::vector<const char*> reasons;
    if (t.headerChecksumWrong)
        reasons.push_back(
            pickText(german, "the header checksum does not match", "die Prüfsumme des Kopfes stimmt nicht"));
    if (t.arrayChecksumWrong)
        reasons.push_back(pickText(german, "the checksum of the entry array does not match",
                                   "die Prüfsumme der Eintragstabelle stimmt nicht"));
    if (t.entriesOutOfRange)
        reasons.push_back(pickText(german, "the entry array's location, entry count or entry size is out of range",
                                   "Lage der Eintragstabelle, Zahl oder Größe der Einträge sind ungültig"));
    std::string note =
        backup
            ? pickText(german, "The backup GPT at the end is damaged: ", "Die Sicherungs-GPT am Ende ist beschädigt: ")
            : pickText(german, "The primary GPT is damaged: ", "Die primäre GPT ist beschädigt: ");
    for (std::size_t i = 0; i < reasons.size(); ++i)
        note += (i ? "; " : "") + std::string(reasons[i]);
    return note + ".";
}

// The backup stands in for a damaged primary when it is intact, or when it at
// least has entries to read and the primary has none.
bool backupStandsIn(const GptTable& primary, const GptTable& backup)
{
    // With a wrong checksum in both copies the primary stays in use, unless its entry array is out
    // of range and the backup's is not.
    return !primary.intact() && (backup.intact() || (primary.entriesOutOfRange && !backup.entriesOutOfRange));
}

// Moves the partitions out of `gpt`, so their contents must not be used afterwards. Entries the
// reader dropped appear only as counts, with one note for each reason that occurred.
void takeGpt(GptTable& gpt, std::vector<TableEntry>& table, std::vector<std::string>& notes, bool german)
{
    for (auto& p : gpt.partitions)
        table.push_back({std::move(p), false});
    struct LeftOut {
        std::int64_t count;
        const char* english;
        const char* german;
    };
    const LeftOut leftOut[] = {
        {gpt.reversedEntries, "%lld GPT entry(ies) whose first sector lies after their last were left out.",
         "%lld GPT-Eintrag/Einträge, deren erster Sektor hinter dem letzten liegt, wurden ausgelassen."},
        {gpt.unreachableEntries, "%lld GPT entry(ies) lie beyond any possible disk end and were left out.",
         "%lld GPT-Eintrag/Einträge liegen hinter jedem möglichen Plattenende und wurden ausgelassen."},
    };
    for (const auto& l : leftOut)
        if (l.count > 0)
            notes.push_back(format(pickText(german, l.english, l.german), l.count));
}

// The backup's entries, after the note that says why they are read and the
// backup's own damage, if any.
void takeBackup(GptAt& backup, std::string why, std::vector<TableEntry>& table, std::vector<std::string>& notes,
                bool german)
{
    notes.push_back(std::move(why));
    if (!backup.table.intact())
        notes.push_back(damageNote(backup.table, true, german));
    takeGpt(backup.table, table, notes, german);
}

void takePrimary(GptAt& primary, const GptAt* backup, std::vector<TableEntry>& table, std::vector<std::string>& notes,
                 bool german)
{
    notes.push_back(format(pickText(german, "Primary GPT found (sector size %lld), %lld partition(s).",
                                    "Primäre GPT gefunden (Sektorgröße %lld), %lld Partition(en)."),
                           primary.sectorSize, static_cast<long long>(primary.table.partitions.size())));
    if (!primary.table.intact())
        notes.push_back(damageNote(primary.table, false, german));
    if (backup) {
        notes.push_back(pickText(german, "Backup header at the end is present.", "Sicherungs-Kopf am Ende vorhanden."));
        if (!backup->table.intact())
            notes.push_back(damageNote(backup->table, true, german));
    }
    takeGpt(primary.table, table, notes, german);
}

void readGpts(RawFile& image, std::vector<TableEntry>& table, std::vector<std::string>& notes, bool german)
{
    auto primary = gptAt(image, false, german);
    // The backup is read even when the primary is intact, because its presence and its own damage
    // are reported in that case too.
    auto backup = gptAt(image, true, german);
    if (!backup) {
        if (primary)
            takePrimary(*primary, nullptr, table, notes, german);
        return;
    }
    const auto backupCount = static_cast<long long>(backup->table.partitions.size());
    if (!primary) {
        takeBackup(*backup,
                   format(pickText(german,
                                   "The primary GPT header is missing or destroyed. The backup header at the end was "
                                   "found and read (%lld partition(s)).",
                                   "Der primäre GPT-Kopf fehlt oder ist zerstört. Der Sicherungs-Kopf am Ende wurde "
                                   "gefunden und gelesen (%lld Partition(en))."),
                          backupCount),
                   table, notes, german);
    } else if (backupStandsIn(primary->table, backup->table)) {
        notes.push_back(damageNote(primary->table, false, german));
        takeBackup(*backup,
                   format(pickText(german, "The backup GPT at the end was read instead (%lld partition(s)).",
                                   "Stattdessen wurde die Sicherungs-GPT am Ende gelesen (%lld Partition(en))."),
                          backupCount),
                   table, notes, german);
    } else {
        takePrimary(*primary, &*backup, table, notes, german);
    }
}

void readMbr(RawFile& image, std::vector<TableEntry>& table)
{
    Bytes m = image.readUncached(0, 512);
    // Byte 450 is the type of the first entry (446 + 4). Type 0xEE there marks the protective MBR
    // of a GPT disk, whose entry only covers the disk and would repeat the GPT's partitions as one
    // large one. In a later slot 0xEE drops just that entry.
    if (m.size() != 512 || m[510] != 0x55 || m[511] != 0xAA || m[450] == 0xEE)
        return;
    for (std::int64_t at : {446, 462, 478, 494}) {
        std::uint8_t type = m[static_cast<std::size_t>(at + 4)];
        std::int64_t firstLBA = readLE32(m, at + 8), sectors = readLE32(m, at + 12);
        if (sectors == 0 || type == 0 || type == 0xEE)
            continue;
        // These are the extended partition types. The tables inside them are not followed here, so
        // the logical partitions are left for the search to find.
        bool container = type == 0x05 || type == 0x0F || type == 0x85;
        // Offsets count in 512-byte sectors whatever sector size a GPT was read with: first sector
        // 2048 gives offset 1048576.
        table.push_back({FoundPartition{platform::newUuid(), firstLBA * 512, sectors * 512,
                                        format("MBR-Typ 0x%02llX", type), "MBR", ""},
                         container});
    }
}

// A table entry that runs past the image end is still listed (its start may
// hold a readable file system), but the user must know its tail is missing.
void notePastTheEnd(const std::vector<TableEntry>& table, std::int64_t imageSize, std::vector<std::string>& notes,
                    bool german)
{
    // Everything that is not from the MBR counts as GPT, so entries with the backup's different
    // source text are included.
    for (const char* kind : {"GPT", "MBR"}) {
        long long count = 0;
        for (const auto& entry : table) {
            const FoundPartition& p = entry.partition;
            if ((p.source == "MBR") != (std::string(kind) == "MBR") || !p.size)
                continue;
            auto end = checkedAdd(p.offset, *p.size);
            // An end that overflows counts as past the image; one exactly at the image size does
            // not.
            count += !end || *end > imageSize;
        }
        if (count == 0)
            continue;
        char buf[512];
        std::snprintf(
            buf, sizeof buf,
            pickText(
                german, "%lld %s partition(s) reach past the end of the image; their data beyond the end is missing.",
                "%lld %s-Partition(en) reichen über das Ende des Abbilds hinaus; ihre Daten hinter dem Ende fehlen."),
            count, kind);
        notes.push_back(buf);
    }
}

void nameTableEntries(RawFile& image, std::vector<TableEntry>& table, bool german)
{
    for (auto& entry : table) {
        FoundPartition& p = entry.partition;
        auto fs = detectFileSystem(image.readUncached(p.offset, kProbeBytes), german);
        if (!fs)
            continue;
        // The detected name replaces the table's type text, while the table's size wins over the
        // file system's, which only fills a gap. An entry with nothing recognisable at its start
        // keeps its description from the table.
        p = FoundPartition{platform::newUuid(), p.offset, p.size ? p.size : fs->size, fs->name, p.source, p.label};
    }
}

// A position is known when an entry starts exactly there, even a container, or when it lies inside
// an entry that is not one. The end is exclusive: an entry from 1048576 with size 1048576 covers
// 2097151 but not 2097152. If the end overflows, everything after the start is covered.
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

// Next multiple of `step`: 5000 with step 4096 has remainder 904, so 3192 is added to give 8192.
// An overflow yields the largest value, which ends the search loop.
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
        // Nothing but a hole remains up to the end of the image.
        if (data.kind == platform::DataSeek::Kind::NoData)
            break;
        if (data.kind == platform::DataSeek::Kind::Data && data.offset > pos) {
            // Jumps over a hole. Rounding up keeps the position on the step grid and at or behind
            // the data; rounding down could land in the same hole again and loop forever. The new
            // position may lie in another hole, so it is checked afresh.
            pos = roundUp(data.offset, step);
            continue;
        }
        // Inside a file system already found, the loop still advances but does not probe, so that
        // backup boot sectors or nested images there are not listed as separate finds.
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
                // A find at 1048576 with size 10485760 suppresses probes up to 11534336 if the
                // image reaches that far. Without a size, or with an end past the image, probing
                // resumes at the next step.
                if (end && *end <= size)
                    skipUntil = *end;
            }
        }
        // On overflow the position becomes the image size, which ends the loop.
        pos = checkedAdd(pos, step).value_or(size);
        if (progress)
            progress(static_cast<double>(pos) / static_cast<double>(size));
    }
    return finds;
}

}  // namespace

// Stable, so partitions with the same offset keep their order of arrival; in the final list a GPT
// entry therefore precedes an MBR entry with the same start.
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
    readGpts(*image, table, result.notes, german);
    readMbr(*image, table);
    // Must come before naming, which can fill in a missing size from the file system; the note is
    // about sizes the tables themselves give.
    notePastTheEnd(table, image->size(), result.notes, german);
    nameTableEntries(*image, table, german);
    std::vector<FoundPartition> finds;
    // A step below 1 turns the search off, as it could not advance. The size check also keeps an
    // empty image out of the search.
    if (step >= 1 && image->size() >= 1)
        finds = searchFileSystems(*image, step, control, progress, table, german);
    // The entries are moved out only now, because the search still needed them to recognise known
    // positions.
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
    // Reports the end even when the search was stopped early or did not run.
    if (progress)
        progress(1.0);
    return result;
}

}  // namespace halvora::analysis
