#pragma once

#include <string>

namespace halvora::screenshots {

// A sample card image for carving: 8 MiB of blanks holding six JPEGs of
// different sizes that the carving engine measures exactly.
bool makeCarveImage(const std::string& path);

}  // namespace halvora::screenshots
