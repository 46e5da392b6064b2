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

TEST(WalkMemo, AWalkThatGoesOnFromAStopRecordsTheEndItComesTo)
{
    WalkMemo memo;
    memo.begin(0);
    memo.pass(10, 2);
    memo.finish({Kind::Resume, 300, 2});

    memo.begin(5);
    memo.pass(6, 2);
    auto e = memo.joined(10, 2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, Kind::Resume);
    EXPECT_EQ(e->at, 300);
    memo.pass(300, 2);
    memo.pass(310, 2);
    memo.finish({Kind::Dead, 0, 0});

    // The stopped walk still says where it stopped; the walk that went on
    // from there, and what it passed before it joined, say how it ended.
    struct Row {
        std::int64_t pos;
        Kind kind;
    };
    const Row rows[] = {{10, Kind::Resume}, {6, Kind::Dead}, {300, Kind::Dead}, {310, Kind::Dead}};
    for (const auto& row : rows) {
        memo.begin(6);
        auto later = memo.joined(row.pos, 2);
        ASSERT_TRUE(later) << row.pos;
        EXPECT_EQ(later->kind, row.kind) << row.pos;
    }
}

TEST(WalkMemo, InterleavedWalksAreAllKept)
{
    // A walk on every 16th byte from 0 and one from 8 through the same
    // stretch, then a third that crosses both, all with ends of their own;
    // each position answers with the end of the walk that stood there.
    WalkMemo memo;
    memo.begin(0);
    for (std::int64_t at = 0; at < 4096; at += 16)
        memo.pass(at, 0);
    memo.finish({Kind::Done, 5000, 0});
    memo.begin(8);
    for (std::int64_t at = 8; at < 4096; at += 16)
        memo.pass(at, 0);
    memo.finish({Kind::Dead, 0, 0});
    memo.begin(9);
    memo.pass(9, 0);
    memo.pass(4004, 0);
    memo.finish({Kind::Done, 7000, 0});
    struct Row {
        std::int64_t pos;
        std::optional<std::int64_t> doneAt;
        bool joins;
    };
    const Row rows[] = {{1024, 5000, true},         {4080, 5000, true}, {1032, std::nullopt, true},
                        {4088, std::nullopt, true}, {4004, 7000, true}, {1028, std::nullopt, false}};
    for (const auto& row : rows) {
        memo.begin(9);
        auto e = memo.joined(row.pos, 0);
        ASSERT_EQ(e.has_value(), row.joins) << row.pos;
        if (!e)
            continue;
        EXPECT_EQ(e->kind == Kind::Done, row.doneAt.has_value()) << row.pos;
        if (row.doneAt)
            EXPECT_EQ(e->at, *row.doneAt) << row.pos;
    }
}

TEST(WalkMemo, AWalkThatJoinsTheRecordLeavesWhatItPassedBeforeForLaterWalks)
{
    // The recorded walk (see recorded()) jumps from 30 to 100. A later walk steps through the
    // stretch it jumped over (40, 48, ...) and joins it at 100, or steps on
    // between the recorded positions and joins at 120: a candidate after it
    // that lands on one of its positions takes the recorded end instead of
    // walking the same stretch again.
    for (const std::int64_t joinAt : {100, 120}) {
        WalkMemo memo = recorded();
        memo.begin(40);
        for (std::int64_t at = 40; at < joinAt; at += 8)
            memo.pass(at, 1);
        auto e = memo.joined(joinAt, 1);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->at, 200);
        struct Row {
            std::int64_t pos;
            bool joins;
        };
        const Row rows[] = {{48, true}, {96, true}, {52, false}, {100, true}, {149, true}, {150, false}};
        for (const auto& row : rows) {
            memo.begin(41);
            auto later = memo.joined(row.pos, 1);
            ASSERT_EQ(later.has_value(), row.joins) << joinAt << ", " << row.pos;
            if (later) {
                EXPECT_EQ(later->kind, Kind::Done) << joinAt << ", " << row.pos;
                EXPECT_EQ(later->at, 200) << joinAt << ", " << row.pos;
            }
        }
    }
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
