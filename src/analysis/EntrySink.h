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
    // The memory all entries together may hold, each counted by footprint():
    // a hostile volume can give every one of 1.5 million files a path of 41
    // folders of 255 characters, tens of gigabytes in all, and even short
    // names cost the entries' fixed size, over 300 MiB at the cap. With the
    // folder data a walk holds (128 MiB) and the allocation table's pages
    // (32 MiB) a listing stays below 512 MiB.
    static constexpr std::size_t kMaxBytes = std::size_t(288) << 20;

    std::deque<RecoverableFile> entries;
    std::vector<std::string> notes;

    bool full() const { return entries.size() >= kCap || m_bytes >= kMaxBytes; }
    // Gives the file its id (the number of entries before it) and keeps it;
    // false, and nothing kept, once the sink is full.
    bool add(RecoverableFile file);
    // The bytes the sink has counted so far.
    std::size_t bytes() const { return m_bytes; }

    // The memory one kept entry holds: its fixed size with its share of the
    // deque's blocks, and the heap blocks of its strings, runs and resident
    // data as the allocator hands them out. A string short enough to live
    // inside the object costs nothing beyond the fixed size. Listers that
    // hold entries before they reach the sink count them the same way.
    static std::size_t footprint(const RecoverableFile& file);

private:
    std::size_t m_bytes = 0;
};

}  // namespace halvora::analysis
