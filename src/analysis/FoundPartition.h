#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::analysis {

// One partition or file system found in an image.
struct FoundPartition {
    std::string id;                    // new UUID for every record made
    std::int64_t offset = 0;           // start in bytes from the image start
    std::optional<std::int64_t> size;  // none when neither table nor file system tells
    std::string fs;                    // detected file system, else the table's type name
    std::string source;                // "GPT", "GPT (Sicherung)", "MBR", or "Search"/"Suche"
    std::string label;                 // GPT partition name; empty otherwise
};

}  // namespace halvora::analysis
