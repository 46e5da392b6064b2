#pragma once

#include <cstdint>
#include <string>

namespace halvora::imaging {

// A byte count for people, in the file style: decimal units (1 KB = 1000
// bytes), whole kilobytes, one decimal for megabytes, two above, trailing
// zeros dropped; a decimal comma in German ("1,5 GB", "512 Byte").
std::string formatByteCount(std::uint64_t bytes, bool german);

}  // namespace halvora::imaging
