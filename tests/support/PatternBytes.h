#pragma once

#include <cstddef>
#include <string>

namespace halvora::test {

// Deterministic, incompressible bytes, different in every sector, so a copy
// that lands at a wrong offset or keeps stale data shows.
std::string patternBytes(std::size_t size);

}  // namespace halvora::test
