#pragma once

#include "analysis/ByteReaders.h"

#include <cstdint>
#include <optional>
#include <string>

namespace halvora::analysis {

struct DetectedFileSystem {
    std::string name;
    std::optional<std::int64_t> size;  // none when the boot sector does not tell it soundly
};

// Recognises a file system from the first bytes of a candidate (normally
// 4,096). Sizes that would overflow on damaged data are left absent.
std::optional<DetectedFileSystem> detectFileSystem(ByteView b, bool german = false);

}  // namespace halvora::analysis
