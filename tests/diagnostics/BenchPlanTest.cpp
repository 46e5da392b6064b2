/*
 * Checks the arithmetic behind a benchmark run with tables of inputs and expected values: where
 * the curve takes its samples and how large they are, the size of the test file, the free space it
 * needs and the index of the 99th percentile. The functions are called directly, without a drive
 * or the engine. The curve test also checks rules that hold for every row, such as alignment and
 * staying inside the drive.
 */
#include "diagnostics/BenchPlan.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvora::diagnostics {
namespace {

constexpr std::uint64_t GiB = 1024 * kMiB;
constexpr std::uint64_t TB = 1000ull * 1000 * 1000 * 1000;

TEST(BenchPlan, CurveSampleSizesAndOffsets)
{
    struct Row {
        const char* name;
        std::uint64_t size;
        std::uint64_t alignment;
        std::int64_t positions;
        std::int64_t sizeMiB;
        std::int64_t points;
        std::uint64_t sample;
        std::vector<std::uint64_t> offsets;  // the first ones and the last
    };
    // The sample is the requested size, at least 16 MiB, but no more than size / points rounded
    // down to the alignment. For 64 MiB + 4096 and 3 points, 67112960 / 3 is 22370986, which gives
    // 5461 units of 4096, or 22368256 bytes. Point 1 then starts at (67112960 - 22368256) / 2 =
    // 22372352. The request of 2^62 MiB would overflow 64 bits when turned into bytes.
    const Row rows[] = {
        {"one position measures two", 1 * GiB, 4096, 1, 16, 2, 16 * kMiB, {0, 1 * GiB - 16 * kMiB}},
        {"below 16 MiB asks for 16", 100 * GiB, 4096, 8, 8, 8, 16 * kMiB, {0}},
        {"1 GiB, 128 points: size / n", 1 * GiB, 4096, 128, 256, 128, 8 * kMiB, {0}},
        {"share rounded down to the alignment", 64 * kMiB + 4096, 4096, 3, 256, 3, 22368256, {0, 22372352, 44744704}},
        {"4Kn alignment", 2 * GiB, 8192, 4, 100, 4, 100 * kMiB, {0, (2 * GiB - 100 * kMiB) / 3 / 8192 * 8192}},
        {"more points than units: capped", 64 * kMiB, 4096, 1000000, 16, 16384, 4096, {0, 4096, 8192}},
        {"huge MiB request stays in range", 20 * TB, 4096, 4, std::int64_t{1} << 62, 4, 5 * TB / 4096 * 4096, {0}},
        {"offsets of a 20 TB drive",
         20 * TB,
         4096,
         1000,
         256,
         1000,
         256 * kMiB,
         {0, (20 * TB - 256 * kMiB) / 999 / 4096 * 4096, (20 * TB - 256 * kMiB) * 2 / 999 / 4096 * 4096}},
    };
    for (const Row& row : rows) {
        CurvePlan plan = planCurve(row.size, row.alignment, row.positions, row.sizeMiB);
        EXPECT_EQ(plan.points, row.points) << row.name;
        EXPECT_EQ(plan.sampleBytes, row.sample) << row.name;
        ASSERT_GT(plan.sampleBytes, 0u) << row.name;
        // A row may list fewer offsets than there are points; the last one is derived from the
        // size below.
        for (std::size_t k = 0; k < row.offsets.size(); ++k)
            EXPECT_EQ(plan.offset(static_cast<std::int64_t>(k)), row.offsets[k]) << row.name << " point " << k;
        const std::uint64_t last = plan.offset(plan.points - 1);
        // The last sample ends as close to the end of the drive as the alignment allows.
        EXPECT_EQ(last, (row.size - plan.sampleBytes) / row.alignment * row.alignment) << row.name;
        EXPECT_LE(last + plan.sampleBytes, row.size) << row.name;
        // Looks at about seven points spread over the curve. The lower bound of 1 keeps the step
        // from being 0, and the loop from running forever, when there are fewer than seven points.
        for (std::int64_t k = 0; k < plan.points; k += std::max<std::int64_t>(1, plan.points / 7))
            EXPECT_EQ(plan.offset(k) % row.alignment, 0u) << row.name << " point " << k;
    }
}

TEST(BenchPlan, TestFileSizes)
{
    struct Row {
        std::int64_t sizeMiB;
        std::uint64_t mib;
    };
    // Sizes are rounded down to a multiple of 4 MiB and raised to at least 64 MiB: 70 gives 68,
    // 4099 gives 4096, and 30, 0 and -5 give 64.
    const Row rows[] = {{100, 100}, {66, 64}, {70, 68}, {30, 64}, {64, 64}, {65, 64}, {0, 64}, {-5, 64}, {4099, 4096}};
    for (const Row& row : rows)
        EXPECT_EQ(testFileBytes(row.sizeMiB), row.mib * kMiB) << row.sizeMiB;
}

TEST(BenchPlan, FreeSpaceMustHoldTheFileAnd512MiB)
{
    const std::uint64_t file = 100 * kMiB;
    // The exact sum is enough and one byte less is not. An unknown amount of free space does not
    // prevent the run.
    EXPECT_TRUE(enoughFreeSpace(file + 512 * kMiB, file));
    EXPECT_FALSE(enoughFreeSpace(file + 512 * kMiB - 1, file));
    EXPECT_FALSE(enoughFreeSpace(0, file));
    EXPECT_TRUE(enoughFreeSpace(std::nullopt, file));
}

TEST(BenchPlan, P99IndexKeepsItsRule)
{
    struct Row {
        std::size_t count;
        std::size_t index;
    };
    // The rows follow count * 99 / 100 rounded down: 101 gives 99.99 and so index 99. The index
    // stays below the count, even for a single value.
    const Row rows[] = {{1, 0}, {2, 1}, {99, 98}, {100, 99}, {101, 99}, {1000, 990}, {200000, 198000}};
    for (const Row& row : rows)
        EXPECT_EQ(p99Index(row.count), row.index) << row.count;
}

}  // namespace
}  // namespace halvora::diagnostics
