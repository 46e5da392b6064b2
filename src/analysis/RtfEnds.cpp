#include "analysis/RtfEnds.h"

#include "analysis/ByteReaders.h"

#include <algorithm>
#include <limits>

namespace halvora::analysis {

namespace {

// The first 64 KiB step that starts at or past `limit` ends a scan: an end in
// it is too far.
std::int64_t deadlineOf(std::int64_t start, std::int64_t limit, std::int64_t step)
{
    std::int64_t steps = limit / step + (limit % step != 0 ? 1 : 0);
    if (steps > (std::numeric_limits<std::int64_t>::max() - start) / step)
        return std::numeric_limits<std::int64_t>::max();
    return start + steps * step;
}

}  // namespace

std::optional<std::int64_t> RtfEnds::scanAlone(RawFile& image, std::int64_t start, std::int64_t limit)
{
    std::int64_t depth = 0;
    bool escaped = false;
    std::int64_t pos = start;
    while (pos < image.size()) {
        if (pos - start >= limit)
            return std::nullopt;
        ByteView b = image.view(pos, std::min<std::int64_t>(kStep, image.size() - pos));
        if (b.empty())
            return std::nullopt;
        for (std::size_t i = 0; i < b.size(); ++i) {
            std::uint8_t c = b[i];
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == 0) {
                return std::nullopt;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (depth-- == 1)
                    return pos + static_cast<std::int64_t>(i) - start + 1;
            }
        }
        pos += static_cast<std::int64_t>(b.size());
    }
    return std::nullopt;
}

void RtfEnds::restart(std::int64_t start, std::int64_t limit)
{
    m_limit = limit;
    m_pos = start;
    m_depth = 0;
    m_escaped = false;
    m_open.clear();
    m_results.clear();
}

std::optional<std::int64_t> RtfEnds::length(RawFile& image, std::int64_t start, std::int64_t limit)
{
    if (start % m_align != 0 || (limit != m_limit && m_pos >= 0))
        return scanAlone(image, start, limit);
    m_results.erase(m_results.begin(), m_results.lower_bound(start));
    auto it = m_results.find(start);
    if (it == m_results.end()) {
        if (start < m_pos)
            return scanAlone(image, start, limit);
        // Nothing scanned so far reaches this header: a new scan from it.
        restart(start, limit);
    }
    for (;;) {
        it = m_results.find(start);
        if (it == m_results.end() && m_pos > start)
            return scanAlone(image, start, limit);  // passed, but not held
        if (it != m_results.end() && !it->second.pending)
            return it->second.length;
        // At the image end a header never scanned has no end either.
        if (!scanBlock(image) && it == m_results.end())
            return std::nullopt;
    }
}

bool RtfEnds::isHeader(RawFile& image, std::int64_t at, std::int64_t rel) const
{
    if (at % m_align != 0 || m_results.size() >= kMaxHeld)
        return false;
    if (rel + 5 <= static_cast<std::int64_t>(m_block.size()))
        return matchesText(m_block, rel, "{\\rtf");
    // Straight from the file: a read through the windows could move the one
    // the block is a view of.
    return matchesText(image.readUncached(at, 5), 0, "{\\rtf");
}

void RtfEnds::settle(const Open& open, std::optional<std::int64_t> length)
{
    auto it = m_results.find(open.start);
    if (it != m_results.end())
        it->second = Result{false, length};
}

void RtfEnds::failOpen()
{
    for (const Open& open : m_open)
        settle(open, std::nullopt);
    m_open.clear();
}

void RtfEnds::close(std::int64_t at)
{
    while (!m_open.empty() && m_open.back().target == m_depth) {
        const Open& open = m_open.back();
        settle(open, at < open.deadline ? std::optional<std::int64_t>(at - open.start + 1) : std::nullopt);
        m_open.pop_back();
    }
}

// Scans the next block; false when the image end or a read error ends every
// open header.
bool RtfEnds::scanBlock(RawFile& image)
{
    while (!m_open.empty() && m_open.front().deadline <= m_pos) {
        settle(m_open.front(), std::nullopt);
        m_open.pop_front();
    }
    std::int64_t n = std::min(kStep, image.size() - m_pos);
    if (!m_open.empty())
        n = std::min(n, m_open.front().deadline - m_pos);
    m_block = n > 0 ? image.view(m_pos, n) : ByteView{};
    if (m_block.empty()) {
        failOpen();
        m_pos = image.size();
        return false;
    }
    const std::uint8_t* bytes = m_block.data();
    const std::size_t size = m_block.size();
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = bytes[i];
        // Text between the few bytes that count is passed over quickly.
        if (!m_escaped && c != '\\' && c != '{' && c != '}' && c != 0)
            continue;
        const std::int64_t at = m_pos + static_cast<std::int64_t>(i);
        // From the byte after a header on, its own scan and this one agree on
        // escapes; a header escaped here is a brace of its own there. Either
        // way its end is where the depth first falls below the depth after it.
        const bool brace = c == '{';
        if (m_escaped) {
            m_escaped = false;
        } else if (c == '\\') {
            m_escaped = true;
        } else if (c == 0) {
            failOpen();
        } else if (brace) {
            ++m_depth;
        } else {
            --m_depth;
            close(at);
        }
        if (brace && isHeader(image, at, static_cast<std::int64_t>(i))) {
            m_open.push_back(Open{at, m_depth - 1, deadlineOf(at, m_limit, kStep)});
            m_results.emplace(at, Result{});
        }
    }
    m_pos += static_cast<std::int64_t>(m_block.size());
    return true;
}

}  // namespace halvora::analysis
