#pragma once

#include "analysis/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

namespace halvora::analysis {

class RawFile;

// A FAT or exFAT allocation table read in small pages through a bounded
// cache. A chain that jumps far on every step must not pay a whole read
// window per lookup: each lookup that misses reads one page, so it costs at
// most kPageBytes, and a table that fits the cache is read once however its
// chains jump. The image belongs to the caller and must outlive the pages.
class TablePages {
public:
    static constexpr std::int64_t kPageBytes = 4096;
    // 32 MiB: the table of a FAT32 volume of eight million clusters.
    static constexpr std::size_t kMaxPages = 8192;

    TablePages(RawFile& image, std::int64_t tableOffset) : m_f(&image), m_off(tableOffset) {}

    // The little-endian value of `width` (at most 4) bytes at `rel` bytes into
    // the table; bytes the image lacks count as 0.
    std::uint32_t value(std::int64_t rel, int width);

private:
    const Bytes& page(std::int64_t index);

    RawFile* m_f;
    std::int64_t m_off;
    // Most recently used first.
    std::list<std::pair<std::int64_t, Bytes>> m_pages;
    std::unordered_map<std::int64_t, std::list<std::pair<std::int64_t, Bytes>>::iterator> m_where;
};

}  // namespace halvora::analysis
