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
    // Names, paths, notes, runs and resident data of all entries together:
    // a hostile volume can give every one of 1.5 million files a path of 41
    // folders of 255 characters, tens of gigabytes in all.
    static constexpr std::size_t kMaxBytes = std::size_t(384) << 20;

    std::deque<RecoverableFile> entries;
    std::vector<std::string> notes;

    bool full() const { return entries.size() >= kCap || m_bytes >= kMaxBytes; }
    // Gives the file its id (the number of entries before it) and keeps it;
    // false, and nothing kept, once the sink is full.
    bool add(RecoverableFile file);

private:
    std::size_t m_bytes = 0;
};

}  // namespace halvora::analysis
