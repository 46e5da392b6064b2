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

// The partitions of the GPT whose header stands at `headerOffset`, with LBAs
// of `sectorSize` bytes. None when no "EFI PART" header stands there; an
// empty list when one does but its entry array cannot be used. Entries whose
// offsets would overflow are skipped.
std::optional<std::vector<FoundPartition>> readGPT(RawFile& image, std::int64_t headerOffset, std::int64_t sectorSize,
                                                   const std::string& source, bool german = false);

}  // namespace halvora::analysis
