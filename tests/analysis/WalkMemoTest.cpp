#include "analysis/WalkMemo.h"

#include <gtest/gtest.h>

#include <optional>

using halvora::analysis::WalkMemo;

namespace {

using Kind = WalkMemo::Kind;

// One recorded walk: positions 10, 20 and 30 in state 0, 100 to 149 in
// state 1, ended Done at 200.
WalkMemo recorded()
{
    WalkMemo memo;
    memo.begin(0);
    memo.pass(10, 0);
    memo.pass(20, 0);
    memo.pass(30, 0);
    memo.passEach(100, 50, 1);
    memo.finish({Kind::Done, 200, 1});
    return memo;
}

TEST(WalkMemo, AWalkJoinsWhereTheRecordedOneStoodInTheSameState)
{
    struct Row {
        const char* name;
        std::int64_t pos;
        std::uint8_t tag;
        bool joins;
    };
    const Row rows[] = {
        {"a recorded position", 20, 0, true},
        {"the first one", 10, 0, true},
        {"the last of a stride", 30, 0, true},
        {"between two of a stride", 25, 0, false},
        {"a recorded position in another state", 20, 1, false},
        {"inside a run of each byte", 123, 1, true},
        {"the last of that run", 149, 1, true},
        {"one past it", 150, 1, false},
        {"before the first", 9, 0, false},
        {"past the end", 200, 1, false},
    };
    for (const auto& row : rows) {
        WalkMemo memo = recorded();
        memo.begin(5);
        auto e = memo.joined(row.pos, row.tag);
        ASSERT_EQ(e.has_value(), row.joins) << row.name;
        if (e) {
            EXPECT_EQ(e->kind, Kind::Done) << row.name;
            EXPECT_EQ(e->at, 200) << row.name;
        }
    }
}

TEST(WalkMemo, AWalkThatJoinsAStoppedOneExtendsTheRecord)
{
    WalkMemo memo;
    memo.begin(0);
    memo.pass(10, 2);
    memo.finish({Kind::Resume, 300, 2});

    memo.begin(5);
    auto e = memo.joined(10, 2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, Kind::Resume);
    EXPECT_EQ(e->at, 300);
    memo.pass(300, 2);
    memo.pass(310, 2);
    memo.finish({Kind::Dead, 0, 0});

    memo.begin(8);
    auto early = memo.joined(10, 2);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->kind, Kind::Dead) << "the whole record now ends as the walk that went on";
    memo.begin(9);
    auto late = memo.joined(310, 2);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind, Kind::Dead);
}

TEST(WalkMemo, AShorterFreshWalkKeepsTheRecordThatReachesFarther)
{
    WalkMemo memo = recorded();
    memo.begin(12);
    memo.pass(12, 0);
    memo.finish({Kind::Dead, 0, 0});
    memo.begin(13);
    auto e = memo.joined(149, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, Kind::Done);

    // One that reaches past it takes its place.
    memo.begin(14);
    memo.pass(14, 0);
    memo.pass(500, 0);
    memo.finish({Kind::Dead, 0, 0});
    memo.begin(15);
    EXPECT_FALSE(memo.joined(149, 1));
    ASSERT_TRUE(memo.joined(500, 0));
}

TEST(WalkMemo, PositionsBehindTheCandidatesAreForgotten)
{
    WalkMemo memo = recorded();
    EXPECT_EQ(memo.runs(), 2u);
    memo.begin(31);
    EXPECT_EQ(memo.runs(), 1u) << "the run that ends at 30";
    EXPECT_FALSE(memo.joined(30, 0));
    memo.begin(150);
    EXPECT_EQ(memo.runs(), 0u);
}

TEST(WalkMemo, AWalkOverARepeatedPatternIsAFewRuns)
{
    // Boxes of 8 bytes from 16 on in every 512-byte period, 4,000 periods:
    // the record stays a few runs, however long the image.
    WalkMemo memo;
    memo.begin(0);
    for (std::int64_t k = 0; k < 4000; ++k)
        for (std::int64_t at = 16; at < 512; at += 8)
            memo.pass(512 * k + at, 0);
    memo.finish({Kind::Dead, 0, 0});
    EXPECT_LE(memo.runs(), 3u);
    struct Row {
        std::int64_t pos;
        bool joins;
    };
    const Row rows[] = {{512 * 1000 + 16, true},  {512 * 1000 + 504, true}, {512 * 1000 + 8, false},
                        {512 * 1000 + 20, false}, {512 * 3999 + 504, true}, {512 * 4000 + 16, false}};
    for (const auto& row : rows) {
        memo.begin(1);
        EXPECT_EQ(memo.joined(row.pos, 0).has_value(), row.joins) << row.pos;
    }
}

}  // namespace
