// Fuzzes boot-sector recognition on arbitrary first bytes of a candidate.
#include "analysis/FileSystemDetection.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto fs = halvora::analysis::detectFileSystem(halvora::analysis::ByteView(data, size), size % 2 == 1);
    if (fs && fs->size && *fs->size < 0)
        std::abort();
    return 0;
}
