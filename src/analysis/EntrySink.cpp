#include "analysis/EntrySink.h"

#include <utility>

namespace halvora::analysis {

namespace {

// glibc's allocator: a block of n bytes takes n plus an 8-byte header,
// rounded up to 16, and never less than 32.
std::size_t heapBlock(std::size_t n)
{
    if (n == 0)
        return 0;
    std::size_t chunk = (n + 8 + 15) / 16 * 16;
    return chunk < 32 ? 32 : chunk;
}

std::size_t heapOf(const std::string& s)
{
    // Up to 15 characters live inside the string object itself.
    return s.capacity() > 15 ? heapBlock(s.capacity() + 1) : 0;
}

// libstdc++ packs a deque's elements into blocks of 512 bytes (one element
// a block when it is larger), each a heap block, plus a map pointer to each
// block in a map that grows by doubling: two pointers a block.
constexpr std::size_t kPerBlock = sizeof(RecoverableFile) < 512 ? 512 / sizeof(RecoverableFile) : 1;
constexpr std::size_t kFixed =
    ((kPerBlock * sizeof(RecoverableFile) + 8 + 15) / 16 * 16 + 2 * sizeof(void*)) / kPerBlock;

}  // namespace

std::size_t EntrySink::footprint(const RecoverableFile& file)
{
    std::size_t bytes = kFixed + heapOf(file.name) + heapOf(file.path) + heapOf(file.note) + heapOf(file.modified) +
                        heapBlock(file.runs.capacity() * sizeof(Run));
    if (file.resident)
        bytes += heapBlock(file.resident->capacity());
    return bytes;
}

bool EntrySink::add(RecoverableFile file)
{
    if (full())
        return false;
    file.id = static_cast<std::int64_t>(entries.size());
    m_bytes += footprint(file);
    entries.push_back(std::move(file));
    return true;
}

}  // namespace halvora::analysis
