#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace halvora::analysis {

// Cluster numbers below a limit, one bit each, in blocks made when first
// touched. A walk may mark every cluster of a volume: as hash nodes, eight
// million clusters would take over 300 MiB; as bits they take 1 MiB.
// Numbers at or above the limit are never held: insert says they are new.
class ClusterSet {
public:
    explicit ClusterSet(std::uint64_t limit = 0) : m_limit(limit), m_blocks((limit + kBlockBits - 1) / kBlockBits) {}

    // True when the cluster was not in the set before.
    bool insert(std::uint32_t cluster);
    bool contains(std::uint32_t cluster) const;

private:
    static constexpr std::uint64_t kBlockBits = 4096;
    using Block = std::array<std::uint64_t, kBlockBits / 64>;

    std::uint64_t m_limit;
    std::vector<std::unique_ptr<Block>> m_blocks;
};

}  // namespace halvora::analysis
