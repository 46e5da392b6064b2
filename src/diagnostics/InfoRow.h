#pragma once

#include <string>

namespace halvora::diagnostics {

// Severity of a report row as the drive test screen colours it. A set of rows
// is rated by its worst level in the order Critical, Attention, Good, Neutral.
enum class Level : int { Neutral = 0, Attention = 1, Critical = 2, Good = 3 };

// One key/value row of the drive report. Plain value; `id` is a fresh random
// UUID for every row made, so lists can tell rows with equal texts apart.
struct InfoRow {
    std::string id;
    std::string key;  // a fixed bilingual label, or a key path built by flattenRows
    std::string value;
    Level level = Level::Neutral;

    static InfoRow make(std::string key, std::string value, Level level = Level::Neutral);
};

}  // namespace halvora::diagnostics
