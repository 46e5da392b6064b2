#pragma once

#include <cstddef>

namespace halvora::platform {

// Fills `data` from the kernel's random source; false when it gave fewer
// bytes than asked for (the rest is then left as it was).
bool randomBytes(void* data, std::size_t length);

}  // namespace halvora::platform
