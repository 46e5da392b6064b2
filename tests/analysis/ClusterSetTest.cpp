/*
 * Drives one set with a limit of 10000 through an ordered table of inserts and checks, after each,
 * what insert gave and what contains then says.
 */
#include "analysis/ClusterSet.h"

#include <gtest/gtest.h>

namespace halvora::analysis {
namespace {

TEST(ClusterSetTest, InsertsOnceBelowTheLimitAndHoldsNothingAtOrAboveIt)
{
    // The rows share one set, so their order matters: each "again" row relies on the row just
    // before it. Number 0 gives true first and false on the repeat, while 10000 gives true both
    // times.
    struct Row {
        const char* name;
        std::uint32_t cluster;
        bool fresh;     // what insert gives
        bool contains;  // afterwards
    } rows[] = {
        {"the first number", 0, true, true},
        {"the first number again", 0, false, true},
        {"the last of a block", 4095, true, true},
        {"the first of the next block", 4096, true, true},
        {"the last below the limit", 9999, true, true},
        {"the last below the limit again", 9999, false, true},
        {"the limit itself", 10000, true, false},
        {"the limit again: never held", 10000, true, false},
        {"the largest number", 0xFFFFFFFF, true, false},
    };
    ClusterSet set(10000);
    for (const auto& row : rows) {
        EXPECT_EQ(set.insert(row.cluster), row.fresh) << row.name;
        EXPECT_EQ(set.contains(row.cluster), row.contains) << row.name;
    }
    EXPECT_FALSE(set.contains(4094)) << "a neighbour stays out";
    EXPECT_FALSE(set.contains(4097)) << "a neighbour stays out";
}

}  // namespace
}  // namespace halvora::analysis
