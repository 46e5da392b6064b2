#pragma once

#include <cstdint>

namespace halvora::analysis {

// One piece of a listed file's data, in file order.
struct Run {
    std::int64_t off = 0;  // absolute byte offset in the image; 0 for a sparse run
    std::int64_t len = 0;  // length in bytes
    bool sparse = false;   // nothing stored: the piece reads as zero bytes

    bool operator==(const Run&) const = default;
};

}  // namespace halvora::analysis
