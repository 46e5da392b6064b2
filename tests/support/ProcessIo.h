#pragma once

#include <cstdint>

namespace halvora::test {

// Bytes this process has read so far by every read call (rchar of
// /proc/self/io); -1 where the kernel does not tell.
std::int64_t bytesReadSoFar();

}  // namespace halvora::test
