#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::diagnostics {

// A counter of a tool's answer as the report shows and judges it. Drives keep
// some counters in 128 bits, and an answer may hold any JSON number, so the
// text and the value used for comparisons are kept apart.
struct ReportCount {
    std::uint64_t value = 0;  // for comparisons; saturated when beyond 64 bits
    std::string text;         // decimal, or the answer's own text beyond 64 bits
    bool saturated = false;   // beyond 64 bits: `value` is the largest one
};

// Reads a JSON number: a boolean counts 0 or 1, a fraction loses its
// fractional part, a number beyond 64 bits saturates. None for anything else
// and for a negative number, which no counter of a drive can hold.
std::optional<ReportCount> readCount(const nlohmann::json& value);

// `parent[key]` read as above. Beyond 64 bits, smartctl adds the exact
// decimal under "<key>_s"; that text is shown when present.
std::optional<ReportCount> readCount(const nlohmann::json& parent, const std::string& key);

// The number of a counter as the byte-count formatter takes it: limited to
// the largest signed 64-bit value.
std::uint64_t formatterBytes(unsigned __int128 bytes);

}  // namespace halvora::diagnostics
