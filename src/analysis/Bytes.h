#pragma once

#include <cstdint>
#include <vector>

namespace halvora::analysis {

// The byte arrays that image reads give and that the format parsers take.
using Bytes = std::vector<std::uint8_t>;

}  // namespace halvora::analysis
