#pragma once

#include <string>

namespace halvora::platform {

// A random (version 4) UUID in its usual upper-case text form, from the
// kernel's random source.
std::string newUuid();

}  // namespace halvora::platform
