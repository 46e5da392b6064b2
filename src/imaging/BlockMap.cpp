/*
 * Records the state of each byte range of a medium as a list of blocks and answers searches, sums,
 * a cell overview and a text form from it. The list is kept sorted by position, without gaps or
 * empty blocks, and neighbours differ in status. setStatus restores that order after each change,
 * and the binary searches in the query methods depend on it. init only joins equal neighbours, so
 * its caller has to supply blocks that are already sorted and adjoining.
 */
#include "imaging/BlockMap.h"

#include <algorithm>
#include <cstdio>

namespace halvora::imaging {

namespace {

// floor(total * c / count) without overflow or floating point.
std::uint64_t cellStart(std::uint64_t total, std::uint64_t c, std::uint64_t count)
{
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(total) * c / count);
}

void appendHex(std::string& out, std::uint64_t value)
{
    // Eight digits are a minimum: larger values grow to at most 16, which with "0x" and the final
    // NUL takes 19 bytes.
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(value));
    out += buf;
}

}  // namespace

BlockMap::BlockMap(std::uint64_t total) : m_total(total)
{
    // A total of 0 leaves the list empty, since a block of size 0 would break the rule that blocks
    // hold bytes.
    if (total > 0)
        m_blocks.push_back({0, total, kNonTried});
}

void BlockMap::init(std::vector<MapBlock> blocks, std::uint64_t total)
{
    m_total = total;
    m_blocks.clear();
    for (const MapBlock& b : blocks) {
        if (!m_blocks.empty() && m_blocks.back().status == b.status)
            m_blocks.back().size += b.size;
        else
            m_blocks.push_back(b);
    }
}

// Finds the block that contains pos, or the list's size when pos is at or past the end. With
// blocks 0-40 and 40-100, pos 40 gives index 1, because ends are exclusive.
std::size_t BlockMap::firstEndingAfter(std::uint64_t pos) const
{
    auto it =
        std::partition_point(m_blocks.begin(), m_blocks.end(), [pos](const MapBlock& b) { return b.end() <= pos; });
    return static_cast<std::size_t>(it - m_blocks.begin());
}

// Cuts the touched blocks out, puts back up to three pieces and joins equal neighbours. Marking
// 40-60 in a single block 0-100 leaves 0-40 and 60-100 with the old status around the new piece.
// The range is not clamped, so the caller must keep pos + size inside the map.
void BlockMap::setStatus(std::uint64_t pos, std::uint64_t size, char status)
{
    if (size == 0)
        return;
    const std::uint64_t end = pos + size;
    const std::size_t first = firstEndingAfter(pos);
    std::size_t last = first;  // one past the last touched block
    while (last < m_blocks.size() && m_blocks[last].pos < end)
        ++last;

    // The pieces are copied out before the erase, which destroys the blocks they are taken from.
    std::vector<MapBlock> replacement;
    if (first < last && m_blocks[first].pos < pos)
        replacement.push_back({m_blocks[first].pos, pos - m_blocks[first].pos, m_blocks[first].status});
    replacement.push_back({pos, size, status});
    if (first < last && m_blocks[last - 1].end() > end)
        replacement.push_back({end, m_blocks[last - 1].end() - end, m_blocks[last - 1].status});

    auto at = m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(first),
                             m_blocks.begin() + static_cast<std::ptrdiff_t>(last));
    m_blocks.insert(at, replacement.begin(), replacement.end());

    // Join equal neighbours from the block before the replacement to the one after it.
    std::size_t i = first > 0 ? first - 1 : 0;
    // The replacement has at least one piece, so size() - 1 cannot wrap here. After a join, stop
    // moves down with the shortened list and i stays, so the grown block is compared with its next
    // neighbour too.
    std::size_t stop = std::min(first + replacement.size(), m_blocks.size() - 1);
    while (i < stop && i + 1 < m_blocks.size()) {
        if (m_blocks[i].status == m_blocks[i + 1].status) {
            m_blocks[i].size += m_blocks[i + 1].size;
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(i + 1));
            --stop;
        } else {
            ++i;
        }
    }
}

std::optional<MapBlock> BlockMap::firstBlock(char status, std::uint64_t from) const
{
    for (std::size_t i = firstEndingAfter(from); i < m_blocks.size(); ++i) {
        const MapBlock& b = m_blocks[i];
        if (b.status != status)
            continue;
        // The first hit may begin before from and is clipped: block 0-100 with from 30 gives
        // position 30, size 70.
        std::uint64_t start = std::max(b.pos, from);
        return MapBlock{start, b.end() - start, status};
    }
    return std::nullopt;
}

std::optional<MapBlock> BlockMap::lastBlock(char status, std::uint64_t before) const
{
    // Blocks starting at or after before are skipped, then the walk goes backwards; a hit reaching
    // past before is cut there.
    auto it =
        std::partition_point(m_blocks.begin(), m_blocks.end(), [before](const MapBlock& b) { return b.pos < before; });
    for (std::size_t i = static_cast<std::size_t>(it - m_blocks.begin()); i > 0; --i) {
        const MapBlock& b = m_blocks[i - 1];
        if (b.status == status)
            return MapBlock{b.pos, std::min(b.end(), before) - b.pos, status};
    }
    return std::nullopt;
}

std::vector<MapBlock> BlockMap::blocksWithStatus(char status) const
{
    std::vector<MapBlock> out;
    for (const MapBlock& b : m_blocks)
        if (b.status == status)
            out.push_back(b);
    return out;
}

std::uint64_t BlockMap::bytesWithStatus(char status, std::uint64_t from, std::uint64_t to) const
{
    std::uint64_t sum = 0;
    for (std::size_t i = firstEndingAfter(from); i < m_blocks.size() && m_blocks[i].pos < to; ++i) {
        const MapBlock& b = m_blocks[i];
        if (b.status != status)
            continue;
        std::uint64_t lo = std::max(b.pos, from);
        std::uint64_t hi = std::min(b.end(), to);
        // When to lies below from, hi can be smaller than lo; the test keeps the unsigned
        // difference from wrapping.
        if (hi > lo)
            sum += hi - lo;
    }
    return sum;
}

std::string BlockMap::cells(int count) const
{
    if (m_total == 0 || count <= 0)
        return {};
    const auto n = static_cast<std::uint64_t>(count);
    std::string out(static_cast<std::size_t>(count), '0');
    std::size_t cursor = 0;
    for (std::uint64_t c = 0; c < n; ++c) {
        // Each cell ends where the next starts, so rounding loses no byte: 10 bytes in 4 cells
        // start at 0, 2, 5 and 7.
        const std::uint64_t lo = cellStart(m_total, c, n);
        const std::uint64_t hi = cellStart(m_total, c + 1, n);
        // Cell starts never decrease, so the cursor only moves forward and need not search the
        // list again for each cell.
        while (cursor < m_blocks.size() && m_blocks[cursor].end() <= lo)
            ++cursor;
        bool bad = false, retry = false;
        std::uint64_t done = 0;
        for (std::size_t i = cursor; i < m_blocks.size() && m_blocks[i].pos < hi; ++i) {
            const MapBlock& b = m_blocks[i];
            std::uint64_t overlap = std::min(b.end(), hi) - std::max(b.pos, lo);
            // With more cells than bytes some cells are empty; skipping them here keeps a
            // surrounding bad block from marking them.
            if (overlap == 0)
                continue;
            bad = bad || b.status == kBad;
            retry = retry || b.status == kNonTrimmed || b.status == kNonScraped;
            if (b.status == kFinished)
                done += overlap;
        }
        char& ch = out[static_cast<std::size_t>(c)];
        const std::uint64_t bytes = hi - lo;
        // One bad byte outranks everything else, then one byte left to retry. Otherwise the digit
        // is the finished share in ninths, rounded down: 512 of 1024 bytes gives '4', and '9'
        // appears only when the whole cell is finished.
        if (bad)
            ch = 'B';
        else if (retry)
            ch = 'R';
        else if (bytes == 0)
            ch = '0';
        else if (done >= bytes)
            ch = '9';
        else
            ch = static_cast<char>(
                '0' + std::min<std::uint64_t>(
                          static_cast<std::uint64_t>(static_cast<unsigned __int128>(done) * 9 / bytes), 8));
    }
    return out;
}

// Writes the comment lines, then the current position, status and pass, then one line per block in
// list order.
std::string BlockMap::serialize(std::uint64_t currentPos, char currentStatus, int pass,
                                const std::vector<std::string>& headerLines) const
{
    std::string out;
    out.reserve(256 + m_blocks.size() * 32);
    for (const std::string& h : headerLines)
        out += "# " + h + "\n";
    out += "# current_pos  current_status  current_pass\n";
    appendHex(out, currentPos);
    out += "     ";
    out += currentStatus;
    out += "               " + std::to_string(pass) + "\n";
    out += "#      pos        size  status\n";
    for (const MapBlock& b : m_blocks) {
        appendHex(out, b.pos);
        out += "  ";
        appendHex(out, b.size);
        out += "  ";
        out += b.status;
        out += '\n';
    }
    return out;
}

}  // namespace halvora::imaging
