#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvora::imaging {

// The five mapfile status characters (GNU ddrescue meanings).
inline constexpr char kNonTried = '?';
inline constexpr char kNonTrimmed = '*';
inline constexpr char kNonScraped = '/';
inline constexpr char kBad = '-';
inline constexpr char kFinished = '+';

struct MapBlock {
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
    char status = kNonTried;

    std::uint64_t end() const { return pos + size; }
    bool operator==(const MapBlock&) const = default;
};

// The rescue map: sorted blocks that tile [0, total) exactly, none empty, no
// two neighbours of the same status. Every operation keeps that, provided
// the ranges it is given lie inside [0, total).
class BlockMap {
public:
    BlockMap() = default;
    // A fresh map: one non-tried block (no block when total is 0).
    explicit BlockMap(std::uint64_t total);

    // From blocks already sorted and tiling [0, total); equal neighbours are
    // joined. Checks nothing else: parseMapfile checks before it calls.
    void init(std::vector<MapBlock> blocks, std::uint64_t total);

    void setStatus(std::uint64_t pos, std::uint64_t size, char status);

    // First stretch of `status` at or after `from`, clipped to begin there.
    std::optional<MapBlock> firstBlock(char status, std::uint64_t from) const;
    // Last stretch of `status` that begins before `before`, clipped to end there.
    std::optional<MapBlock> lastBlock(char status, std::uint64_t before) const;
    std::vector<MapBlock> blocksWithStatus(char status) const;
    std::uint64_t bytesWithStatus(char status, std::uint64_t from, std::uint64_t to) const;
    std::uint64_t bytesWithStatus(char status) const { return bytesWithStatus(status, 0, m_total); }

    // The picture of the map, `count` characters ('B', 'R', '0'-'9').
    std::string cells(int count) const;

    // The whole mapfile text; each header line gets "# " in front.
    std::string serialize(std::uint64_t currentPos, char currentStatus, int pass,
                          const std::vector<std::string>& headerLines) const;

    const std::vector<MapBlock>& blocks() const { return m_blocks; }
    std::uint64_t total() const { return m_total; }

private:
    // Index of the first block whose end is greater than `pos`.
    std::size_t firstEndingAfter(std::uint64_t pos) const;

    std::vector<MapBlock> m_blocks;
    std::uint64_t m_total = 0;
};

}  // namespace halvora::imaging
