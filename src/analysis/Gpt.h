#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/FoundPartition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvora::analysis {

class RawFile;

// `value` in upper-case hexadecimal, zero-padded to at least `width` digits.
std::string hexText(std::uint64_t value, int width);
// The mixed-endian text form of the GUID stored at `i`.
std::string gptGuidText(ByteView b, std::int64_t i);
// Display name of a GPT partition type.
std::string gptTypeName(const std::string& guid, bool german = false);

// One GPT as its header and entry array tell it, and what is wrong with it.
struct GptTable {
    std::vector<FoundPartition> partitions;
    bool headerChecksumWrong = false;     // also when the header's own size is out of range
    bool arrayChecksumWrong = false;      // also when the image ends inside the array
    bool entriesOutOfRange = false;       // array location, entry count or size unusable: no entries read
    std::int64_t reversedEntries = 0;     // typed entries whose first LBA lies after their last, left out
    std::int64_t unreachableEntries = 0;  // typed entries whose byte offset or size passes 2^63, left out

    bool intact() const { return !headerChecksumWrong && !arrayChecksumWrong && !entriesOutOfRange; }
};

// The CRC-32 of `data` as GPT headers and entry arrays carry it (IEEE
// polynomial, reflected, initial and final value 0xFFFFFFFF).
std::uint32_t gptCrc32(ByteView data);

// The GPT whose header stands at `headerOffset`, with LBAs of `sectorSize`
// bytes. None when no "EFI PART" header stands there. Both checksums are
// checked, but entries are read whatever they say, so the caller can choose
// between the primary and the backup table.
std::optional<GptTable> readGPT(RawFile& image, std::int64_t headerOffset, std::int64_t sectorSize,
                                const std::string& source, bool german = false);

}  // namespace halvora::analysis
