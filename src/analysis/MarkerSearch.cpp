#include "analysis/MarkerSearch.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace halvora::analysis {

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

}  // namespace

MarkerSearch::MarkerSearch(Bytes marker) : m_marker(std::move(marker))
{}

std::int64_t MarkerSearch::next(RawFile& image, std::int64_t from, std::int64_t end)
{
    if (m_lo < 0 || from < m_lo || from > m_hi) {
        m_lo = m_hi = from;
        m_found.clear();
        m_cursor = 0;
    }
    for (;;) {
        // Most asks go on from the last answer: a few steps from there
        // before a search of everything held.
        if (m_cursor > m_found.size() || (m_cursor > 0 && m_found[m_cursor - 1] >= from))
            m_cursor = 0;
        for (int steps = 0; m_cursor < m_found.size() && m_found[m_cursor] < from && steps < 8; ++steps)
            ++m_cursor;
        if (m_cursor < m_found.size() && m_found[m_cursor] < from)
            m_cursor = static_cast<std::size_t>(
                std::lower_bound(m_found.begin() + static_cast<std::ptrdiff_t>(m_cursor), m_found.end(), from) -
                m_found.begin());
        if (m_cursor < m_found.size())
            return m_found[m_cursor] < end ? m_found[m_cursor] : -1;
        if (m_hi >= end || m_hi >= image.size())
            return -1;
        scanBlock(image);
    }
}

void MarkerSearch::scanBlock(RawFile& image)
{
    const auto len = static_cast<std::int64_t>(m_marker.size());
    Bytes block = image.readUncached(m_hi, std::min(kMiB + len - 1, image.size() - m_hi));
    const auto got = static_cast<std::int64_t>(block.size());
    if (got < len) {
        // A short read (the end, or a read error): nothing more is found.
        m_hi = image.size();
        return;
    }
    const std::int64_t starts = got - len + 1;
    const std::uint8_t* p = block.data();
    for (std::int64_t i = 0; i < starts; ++i) {
        const void* hit = std::memchr(p + i, m_marker[0], static_cast<std::size_t>(starts - i));
        if (hit == nullptr)
            break;
        i = static_cast<const std::uint8_t*>(hit) - p;
        if (std::memcmp(p + i, m_marker.data(), m_marker.size()) == 0)
            m_found.push_back(m_hi + i);
    }
    m_hi += starts;
    // A region packed with markers keeps only its later part in mind; what
    // lies before the kept part is searched again if asked for.
    if (m_found.size() > kMaxRemembered) {
        const std::size_t dropped = m_found.size() / 2;
        m_found.erase(m_found.begin(), m_found.begin() + static_cast<std::ptrdiff_t>(dropped));
        m_cursor = m_cursor > dropped ? m_cursor - dropped : 0;
        m_lo = m_found.front();
    }
}

}  // namespace halvora::analysis
