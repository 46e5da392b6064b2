/*
 * Checks BlockMap against a plain string with one status character per byte. The random test
 * applies each edit to both, then compares the tiling, the contents, the byte counts and the block
 * searches in both directions. Fixed cases follow for splitting and joining, for the picture made
 * by cells(), and for the largest 64-bit total, where no byte model is possible.
 */
#include "imaging/BlockMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace halvora::imaging {
namespace {

constexpr char kStatuses[] = {kNonTried, kNonTrimmed, kNonScraped, kBad, kFinished};

// The blocks must cover 0 to total without gap or overlap, none may be empty, and neighbours must
// differ in status. A map of total 0 passes with no blocks.
void expectInvariant(const BlockMap& map, const std::string& context)
{
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < map.blocks().size(); ++i) {
        const MapBlock& b = map.blocks()[i];
        ASSERT_EQ(b.pos, expected) << context << ": block " << i << " leaves a gap or overlaps";
        ASSERT_GT(b.size, 0u) << context << ": empty block " << i;
        if (i > 0) {
            ASSERT_NE(b.status, map.blocks()[i - 1].status) << context << ": equal neighbours at " << i;
        }
        expected = b.end();
    }
    ASSERT_EQ(expected, map.total()) << context << ": blocks do not end at total";
}

// Spells the map out byte by byte, so it suits only small totals.
std::string modelOf(const BlockMap& map)
{
    std::string bytes;
    for (const MapBlock& b : map.blocks())
        bytes.append(b.size, b.status);
    return bytes;
}

TEST(BlockMap, RandomEditsKeepTheTilingAndMatchAByteModel)
{
    // The fixed seed repeats the same edits on every run, so the round and step in a failure
    // message lead back to the same case.
    std::mt19937_64 rng(20261221);
    for (int round = 0; round < 40; ++round) {
        const std::uint64_t total = 1 + rng() % 3000;
        BlockMap map(total);
        std::string model(total, kNonTried);
        for (int step = 0; step < 300; ++step) {
            std::uint64_t pos = rng() % total;
            // Ranges from 0 to the rest of the map, so empty edits and edits up to the very end
            // both occur.
            std::uint64_t size = rng() % (total - pos + 1);
            if (rng() % 8 == 0)
                size = rng() % 4;  // many tiny edits: the joining code's hardest case
            // The tiny sizes ignore the end of the map: at pos = total - 1 a size of 3 is cut to
            // 1.
            size = std::min(size, total - pos);
            char status = kStatuses[rng() % 5];
            map.setStatus(pos, size, status);
            model.replace(pos, size, size, status);
            const std::string ctx = "round " + std::to_string(round) + " step " + std::to_string(step);
            expectInvariant(map, ctx);
            ASSERT_EQ(modelOf(map), model) << ctx;

            // Both ends may equal total, and from may equal to, so empty ranges are counted too.
            std::uint64_t from = rng() % (total + 1), to = from + rng() % (total - from + 1);
            char probe = kStatuses[rng() % 5];
            std::uint64_t count = 0;
            for (std::uint64_t i = from; i < to; ++i)
                count += model[i] == probe;
            ASSERT_EQ(map.bytesWithStatus(probe, from, to), count) << ctx;

            // The search starts at from, and a block that began earlier is cut there: the model's
            // run is measured from the first match, not from the block's real start.
            auto first = map.firstBlock(probe, from);
            auto at = model.find(probe, from);
            if (at == std::string::npos) {
                ASSERT_FALSE(first) << ctx;
            } else {
                ASSERT_TRUE(first) << ctx;
                auto stop = model.find_first_not_of(probe, at);
                ASSERT_EQ(*first, (MapBlock{at, (stop == std::string::npos ? total : stop) - at, probe})) << ctx;
            }

            auto last = map.lastBlock(probe, from);
            // Only bytes below from count. Zero needs its own case: from - 1 would wrap to npos
            // and search the whole string.
            auto lastAt = from == 0 ? std::string::npos : model.find_last_of(probe, from - 1);
            if (lastAt == std::string::npos) {
                ASSERT_FALSE(last) << ctx;
            } else {
                ASSERT_TRUE(last) << ctx;
                auto before = model.find_last_not_of(probe, lastAt);
                // Example with model "00BB", probe B and from 3: lastAt is 2, before is 1, start
                // is 2, and the block is 1 byte long, cut at from.
                std::uint64_t start = before == std::string::npos ? 0 : before + 1;
                ASSERT_EQ(*last, (MapBlock{start, lastAt + 1 - start, probe})) << ctx;
            }
        }
    }
}

TEST(BlockMap, SplitsAndJoinsAroundEdits)
{
    BlockMap map(8192);
    map.setStatus(0, 4096, kFinished);
    EXPECT_EQ(map.blocks(), (std::vector<MapBlock>{{0, 4096, kFinished}, {4096, 4096, kNonTried}}));
    map.setStatus(4096, 4096, kFinished);
    EXPECT_EQ(map.blocks(), (std::vector<MapBlock>{{0, 8192, kFinished}}));

    BlockMap split(8192);
    split.setStatus(100, 50, kNonTrimmed);
    // Bytes 0 to 99, 100 to 149 and 150 to 8191. Setting the middle back has to join all three
    // into one block again.
    EXPECT_EQ(split.blocks().size(), 3u);
    split.setStatus(100, 50, kNonTried);
    EXPECT_EQ(split.blocks(), (std::vector<MapBlock>{{0, 8192, kNonTried}}));
    split.setStatus(10, 0, kBad);
    EXPECT_EQ(split.blocks().size(), 1u) << "size 0 changes nothing";

    EXPECT_TRUE(BlockMap(0).blocks().empty());
    // Cut at the offset: 8192 - 1000 = 7192 bytes remain from there on, and 1000 lie below it.
    EXPECT_EQ(split.firstBlock(kNonTried, 1000), (MapBlock{1000, 7192, kNonTried}));
    EXPECT_EQ(split.lastBlock(kNonTried, 1000), (MapBlock{0, 1000, kNonTried}));
    EXPECT_FALSE(split.lastBlock(kNonTried, 0));
}

TEST(BlockMap, CellsPicture)
{
    struct Row {
        const char* name;
        std::uint64_t total;
        std::vector<MapBlock> edits;
        int count;
        std::string expected;
    };
    // With 400 bytes in 4 cells, each cell covers 100. The digits fit floor(9 * finished / size):
    // 50 of 100 gives 4, 999 of 1000 gives 8, so 9 means complete. One bad byte makes the cell B,
    // even beside a non-trimmed one. With 3 bytes in 6 cells every other cell covers no byte and
    // shows 0.
    const Row rows[] = {
        {"partial progress", 400, {{0, 150, kFinished}}, 4, "9400"},
        {"bad byte wins over finished", 400, {{0, 400, kFinished}, {399, 1, kBad}}, 4, "999B"},
        {"retry marks unless bad",
         400,
         {{0, 400, kFinished}, {10, 1, kNonScraped}, {150, 1, kNonTrimmed}, {160, 1, kBad}},
         4,
         "RB99"},
        {"almost complete shows 8", 1000, {{0, 999, kFinished}}, 1, "8"},
        {"empty cells of a small map", 3, {{0, 3, kFinished}}, 6, "090909"},
        {"no count", 10, {}, 0, ""},
        {"nothing read", 10, {}, 2, "00"},
    };
    for (const auto& row : rows) {
        BlockMap map(row.total);
        for (const auto& e : row.edits)
            map.setStatus(e.pos, e.size, e.status);
        EXPECT_EQ(map.cells(row.count), row.expected) << row.name;
    }
    EXPECT_EQ(BlockMap(0).cells(2048), "");

    BlockMap small(1000);
    small.setStatus(0, 1000, kFinished);
    std::string pic = small.cells(2048);
    ASSERT_EQ(pic.size(), 2048u);
    // Each byte falls into exactly one cell, which is then complete. The other 2048 - 1000 = 1048
    // cells are empty.
    EXPECT_EQ(std::count(pic.begin(), pic.end(), '9'), 1000);
    EXPECT_EQ(std::count(pic.begin(), pic.end(), '0'), 1048);
}

TEST(BlockMap, CellsAreExactForTheLargestTotals)
{
    // Multiplying this total by a cell number does not fit into 64 bits, hence the 128-bit product
    // below.
    const std::uint64_t total = std::numeric_limits<std::uint64_t>::max();
    BlockMap map(total);
    // The last cell of 2048 starts at floor(total * 2047 / 2048); a float or a
    // wrapping product would put this boundary elsewhere.
    const std::uint64_t lastCell = static_cast<std::uint64_t>(static_cast<unsigned __int128>(total) * 2047 / 2048);
    map.setStatus(lastCell, total - lastCell, kFinished);
    std::string pic = map.cells(2048);
    ASSERT_EQ(pic.size(), 2048u);
    EXPECT_EQ(pic.back(), '9');
    // The finished range starts exactly on the boundary, so the cell before it must not show any
    // of it.
    EXPECT_EQ(pic[2046], '0');

    // One byte below the boundary must mark cell 2046 and neither of its neighbours.
    map.setStatus(lastCell - 1, 1, kBad);  // the last byte of cell 2046
    pic = map.cells(2048);
    EXPECT_EQ(pic[2046], 'B');
    EXPECT_EQ(pic[2045], '0');
    EXPECT_EQ(pic.back(), '9');
}

}  // namespace
}  // namespace halvora::imaging
