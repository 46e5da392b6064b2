#pragma once

#include "analysis/Run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvora::analysis {

// One file found by a lister, enough to write it back out.
struct RecoverableFile {
    std::int64_t id = 0;  // position in the listing; the screen's selection key
    std::string name;     // long name when there is one, else the short name
    std::string path;     // folders joined by "/", no leading or trailing "/"; empty at the root
    std::int64_t size = 0;
    bool deleted = false;                               // the entry or one of its folders is deleted
    std::string modified;                               // "yyyy-MM-dd HH:mm", or empty
    std::vector<Run> runs;                              // in file order; their lengths add up to at most size
    std::optional<std::vector<std::uint8_t>> resident;  // data kept inside the record (NTFS)
    std::string note;                                   // warning for the user, empty when there is none
};

}  // namespace halvora::analysis
