/*
 * Turns the GUID partition table at a given header offset into FoundPartition records. readGPT
 * reads the header, checks its checksum, loads the entry array in one read and passes each entry
 * to addGptEntry, which appends to or counts in the same GptTable. Damage is reported through that
 * table's flags and counters; the result is none only when the signature is missing.
 */
#include "analysis/Gpt.h"

#include "analysis/RawFile.h"
#include "platform/CheckedMath.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace halvora::analysis {

using platform::checkedAdd;
using platform::checkedMul;
using platform::checkedSub;

std::string hexText(std::uint64_t value, int width)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%0*llX", width, static_cast<unsigned long long>(value));
    return buf;
}

std::string gptGuidText(ByteView b, std::int64_t i)
{
    // The first three fields are stored little-endian and the last eight bytes in reading order,
    // so stored bytes 28 73 2A C1 begin the text "C12A7328".
    std::string text = hexText(readLE32(b, i), 8) + "-" + hexText(readLE16(b, i + 4), 4) + "-" +
                       hexText(readLE16(b, i + 6), 4) + "-" + hexText(readBE16(b, i + 8), 4) + "-";
    for (int k = 10; k < 16; ++k)
        text += hexText(byteAt(b, i + k), 2);
    return text;
}

std::string gptTypeName(const std::string& guid, bool german)
{
    struct Name {
        const char* english;
        const char* german;
    };
    static const std::map<std::string, Name> kNames = {
        {"7C3457EF-0000-11AA-AA11-00306543ECAC", {"APFS", "APFS"}},
        {"48465300-0000-11AA-AA11-00306543ECAC", {"HFS+", "HFS+"}},
        {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", {"EFI", "EFI"}},
        {"426F6F74-0000-11AA-AA11-00306543ECAC", {"Apple Boot (recovery)", "Apple Boot (Wiederherstellung)"}},
        {"53746F72-6167-11AA-AA11-00306543ECAC", {"Core Storage", "Core Storage"}},
        {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7",
         {"Windows/data (FAT, exFAT, NTFS)", "Windows/Daten (FAT, exFAT, NTFS)"}},
        {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", {"Microsoft reserved", "Microsoft reserviert"}},
        {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", {"Windows recovery", "Windows-Wiederherstellung"}},
        {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", {"Linux", "Linux"}},
    };
    // The keys are upper case and compared exactly, so `guid` must be in the form gptGuidText
    // writes; any other type keeps its GUID in the fallback name.
    auto it = kNames.find(guid);
    if (it != kNames.end())
        return german ? it->second.german : it->second.english;
    return (german ? "GPT-Typ " : "GPT type ") + guid;
}

std::uint32_t gptCrc32(ByteView data)
{
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Eight shifts take one byte through the reflected polynomial: 128 moves down to 1 in
            // seven steps, and the eighth gives 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data)
        crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// The header's size field says how many bytes its checksum covers, with the
// checksum field itself taken as zero.
bool headerChecksumMatches(RawFile& image, std::int64_t headerOffset, std::int64_t sectorSize, ByteView h)
{
    std::int64_t headerSize = readLE32(h, 12);
    // The fixed fields end at byte 92 and the header must fit in one sector, which also keeps a
    // damaged size field from causing a huge read.
    if (headerSize < 92 || headerSize > sectorSize)
        return false;
    Bytes whole = image.readUncached(headerOffset, headerSize);
    if (static_cast<std::int64_t>(whole.size()) != headerSize)
        return false;
    std::fill(whole.begin() + 16, whole.begin() + 20, std::uint8_t{0});
    // The stored checksum is taken from `h`, since `whole` has just had it zeroed.
    return gptCrc32(whole) == readLE32(h, 16);
}

// Adds entry `p` of the array to the table, or counts it as reversed or
// unreachable, or skips it (unused, or LBA 0).
void addGptEntry(GptTable& table, ByteView e, std::int64_t p, std::int64_t sectorSize, const std::string& source,
                 bool german)
{
    bool emptyType = true;
    for (int k = 0; k < 16; ++k)
        emptyType = emptyType && byteAt(e, p + k) == 0;
    auto first = static_cast<std::int64_t>(readLE64(e, p + 32));
    auto last = static_cast<std::int64_t>(readLE64(e, p + 40));
    if (emptyType || first <= 0)
        return;
    if (last < first) {
        ++table.reversedEntries;
        return;
    }
    // The last LBA is inclusive, hence the added 1: with 512-byte sectors, LBAs 2048 to 4095 give
    // offset 1,048,576 and 2,048 sectors, also 1,048,576 bytes.
    auto offset = checkedMul(first, sectorSize);
    auto span = checkedSub(last, first);
    auto sectors = span ? checkedAdd<std::int64_t>(*span, 1) : std::nullopt;
    auto size = sectors ? checkedMul(*sectors, sectorSize) : std::nullopt;
    if (!offset || !size) {
        ++table.unreachableEntries;
        return;
    }
    auto units = utf16Units(e, p + 56, 36);
    // The name ends at its first zero unit, but one that fills all 36 units has no terminator, so
    // the field's length bounds the loop too.
    std::size_t used = 0;
    while (used < units.size() && units[used] != 0)
        ++used;
    table.partitions.push_back(FoundPartition{platform::newUuid(), *offset, *size,
                                              gptTypeName(gptGuidText(e, p), german), source,
                                              utf16Text(std::span(units.data(), used))});
}

}  // namespace

std::optional<GptTable> readGPT(RawFile& image, std::int64_t headerOffset, std::int64_t sectorSize,
                                const std::string& source, bool german)
{
    Bytes h = image.readUncached(headerOffset, 92);
    if (!matchesText(h, 0, "EFI PART"))
        return std::nullopt;
    GptTable table;
    table.headerChecksumWrong = !headerChecksumMatches(image, headerOffset, sectorSize, h);
    auto entriesLBA = static_cast<std::int64_t>(readLE64(h, 72));
    std::int64_t count = readLE32(h, 80), entrySize = readLE32(h, 84);
    auto arrayOffset = checkedMul(entriesLBA, sectorSize);
    // These limits keep the array to 1024 * 4096 bytes (4 MiB), so the products below cannot
    // overflow, and an entry of at least 128 bytes holds every field addGptEntry reads.
    if (entriesLBA <= 0 || count < 1 || count > 1024 || entrySize < 128 || entrySize > 4096 || !arrayOffset) {
        table.entriesOutOfRange = true;
        return table;
    }
    Bytes e = image.readUncached(*arrayOffset, count * entrySize);
    table.arrayChecksumWrong =
        static_cast<std::int64_t>(e.size()) != count * entrySize || gptCrc32(e) != readLE32(h, 88);
    for (std::int64_t i = 0; i < count; ++i) {
        std::int64_t p = i * entrySize;
        // A cut-off array still yields its whole entries: if 1,000 bytes arrive with 128-byte
        // entries, entries 0 to 6 are used and the loop stops at 7.
        if (static_cast<std::int64_t>(e.size()) < p + 128)
            break;
        addGptEntry(table, e, p, sectorSize, source, german);
    }
    return table;
}

}  // namespace halvora::analysis
