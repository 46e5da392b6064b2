#pragma once

#include "analysis/FoundPartition.h"
#include "analysis/JobControl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvora::analysis {

struct PartitionSearchResult {
    std::vector<FoundPartition> partitions;  // sorted by offset
    std::vector<std::string> notes;          // in the order GPT, tables past the image end, search, nothing found
};

// Collects the partitions of an image from the primary GPT (or the backup GPT
// when the primary one is gone, or damaged while the backup is intact) and
// the MBR and, with a `step` of 1 or more,
// from a search for file-system boot sectors every `step` bytes, pausing and
// stopping through `control`; `progress` gets fractions on the calling
// thread. A stopped search keeps its finds.
PartitionSearchResult findPartitions(const std::string& path, std::int64_t step, const JobControl& control,
                                     const std::function<void(double)>& progress, bool german = false);

// Stable sort by ascending offset.
void sortByOffset(std::vector<FoundPartition>& partitions);

}  // namespace halvora::analysis
