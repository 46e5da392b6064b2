#pragma once

#include "analysis/RecoverableFile.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace halvora::analysis {

// Collects the files and notes of one listing. A deque, not a vector: at the
// cap a vector's doubling would hold two copies of a few hundred megabytes
// for a moment.
class EntrySink {
public:
    static constexpr std::size_t kCap = 1'500'000;

    std::deque<RecoverableFile> entries;
    std::vector<std::string> notes;

    bool full() const { return entries.size() >= kCap; }
    // Gives the file its id (the number of entries before it) and keeps it;
    // false, and nothing kept, once the sink is full.
    bool add(RecoverableFile file);
};

}  // namespace halvora::analysis
