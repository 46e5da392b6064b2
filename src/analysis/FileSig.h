#pragma once

#include "analysis/Bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace halvora::analysis {

// One carving signature: the bytes that must stand at a candidate position
// plus `magicOffset`, and the largest file length its finder accepts.
struct FileSig {
    std::string id;     // key; also the dispatch key of measureHit
    std::string name;   // display name, copied into CarveHit::kind
    std::string group;  // "img", "av", "doc" or "data"
    Bytes magic;
    int magicOffset = 0;
    std::int64_t maxSize = 0;

    // The built-in table, in the order in which signatures are tried and listed.
    static const std::vector<FileSig>& all();
    // The entry of `all()` with this id, or nullptr.
    static const FileSig* byId(const std::string& id);
};

// Title of a signature group in the chosen language.
const char* groupTitle(const std::string& group, bool german);

}  // namespace halvora::analysis
