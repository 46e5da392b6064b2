#pragma once

#include "imaging/BlockMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::imaging {

struct ParsedMapfile {
    BlockMap map;
    std::uint64_t currentPos = 0;  // capped at total
};

// Why a mapfile was refused, with the line it stands on (1-based, counted as
// splitLines counts: empty lines do not count), 0 when no line is to blame.
struct MapfileError {
    std::size_t line = 0;
    std::string message;
};

// Reads a mapfile for a source of `total` bytes. Never repairs: any malformed
// line, gap, overlap or other end refuses the whole file.
std::optional<ParsedMapfile> parseMapfile(std::string_view text, std::uint64_t total,
                                          MapfileError* error = nullptr);
// A hexadecimal mapfile number, with or without 0x; none when it is not one.
std::optional<std::uint64_t> parseMapNumber(std::string_view text);
// Every LF and every CR ends a line; empty lines are dropped.
std::vector<std::string_view> splitLines(std::string_view text);
// Fields separated by blanks and tabs, empty ones dropped.
std::vector<std::string_view> splitFields(std::string_view line);
// The value of the "# Fingerprint: " line among the first 12 lines, or "".
std::string mapfileFingerprint(std::string_view text);

}  // namespace halvora::imaging
