/*
 * Finds a cluster's bit by division: cluster 5000 is bit 8 of word 14 in block 1. Only insert
 * creates blocks; contains takes a missing one as empty.
 */
#include "analysis/ClusterSet.h"

namespace halvora::analysis {

bool ClusterSet::insert(std::uint32_t cluster)
{
    if (cluster >= m_limit)
        return true;
    auto& block = m_blocks[cluster / kBlockBits];
    // make_unique zeroes the array, so a new block holds no clusters.
    if (!block)
        block = std::make_unique<Block>();
    std::uint64_t& word = (*block)[cluster % kBlockBits / 64];
    const std::uint64_t bit = std::uint64_t{1} << (cluster % 64);
    const bool fresh = (word & bit) == 0;
    word |= bit;
    return fresh;
}

bool ClusterSet::contains(std::uint32_t cluster) const
{
    if (cluster >= m_limit)
        return false;
    const auto& block = m_blocks[cluster / kBlockBits];
    return block && ((*block)[cluster % kBlockBits / 64] >> (cluster % 64) & 1) != 0;
}

}  // namespace halvora::analysis
