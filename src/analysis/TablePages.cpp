#include "analysis/TablePages.h"

#include "analysis/RawFile.h"
#include "platform/CheckedMath.h"

namespace halvora::analysis {

const Bytes& TablePages::page(std::int64_t index)
{
    // A chain mostly steps to a neighbour: the page of the last lookup.
    if (!m_pages.empty() && m_pages.front().first == index)
        return m_pages.front().second;
    if (auto it = m_where.find(index); it != m_where.end()) {
        m_pages.splice(m_pages.begin(), m_pages, it->second);
        return it->second->second;
    }
    if (m_pages.size() >= kMaxPages) {
        m_where.erase(m_pages.back().first);
        m_pages.pop_back();
    }
    // The index comes from a cluster number below 2^32 times at most 4: the
    // product fits, but the table's offset may be anything the boot sector said.
    auto at = platform::checkedAdd<std::int64_t>(m_off, index * kPageBytes);
    m_pages.emplace_front(index, at ? m_f->readUncached(*at, kPageBytes) : Bytes{});
    m_where[index] = m_pages.begin();
    return m_pages.front().second;
}

std::uint32_t TablePages::value(std::int64_t rel, int width)
{
    if (rel < 0)
        return 0;
    std::uint32_t v = 0;
    // A FAT12 entry may straddle two pages: then each byte finds its own.
    const bool onePage = rel % kPageBytes + width <= kPageBytes;
    const Bytes* p = onePage ? &page(rel / kPageBytes) : nullptr;
    for (int i = 0; i < width; ++i) {
        std::int64_t at = rel + i;
        if (!onePage)
            p = &page(at / kPageBytes);
        auto inPage = static_cast<std::size_t>(at % kPageBytes);
        if (inPage < p->size())
            v |= std::uint32_t((*p)[inPage]) << (8 * i);
    }
    return v;
}

}  // namespace halvora::analysis
