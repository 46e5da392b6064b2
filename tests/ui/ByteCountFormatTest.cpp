/*
 * Checks formatByteCount() in English and German against one table, whose units step by 1000 and
 * many of whose rows sit at rounding edges and unit changes.
 */
#include "ui/ByteCountFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace halvora::ui {
namespace {

TEST(ByteCountFormat, FileStyleInBothLanguages)
{
    struct Row {
        const char* name;
        std::uint64_t bytes;
        const char* english;
        const char* german;
    };
    // Rounding can carry a value into the next unit: 999'950'000 is 999.95 MB, which at one
    // decimal becomes 1000.0 MB and so reads 1 GB. Exact halves go to the even neighbour, so 1.5
    // KB and 2.5 KB both give 2 KB.
    const Row rows[] = {
        {"zero", 0, "Zero KB", "Null KB"},
        {"one byte", 1, "1 byte", "1 Byte"},
        {"below a kilobyte", 999, "999 bytes", "999 Byte"},
        {"one kilobyte", 1000, "1 KB", "1 KB"},
        {"KB has no decimals, half to even down", 1500, "2 KB", "2 KB"},
        {"KB half to even stays", 2500, "2 KB", "2 KB"},
        {"KB above half", 2501, "3 KB", "3 KB"},
        {"rounds up into the next unit", 999'500, "1 MB", "1 MB"},
        {"just below that", 999'499, "999 KB", "999 KB"},
        {"MB one decimal", 1'234'567, "1.2 MB", "1,2 MB"},
        {"MB trailing zero dropped", 2'000'000, "2 MB", "2 MB"},
        {"GB two decimals", 1'234'567'890, "1.23 GB", "1,23 GB"},
        {"GB one significant decimal", 1'500'000'000, "1.5 GB", "1,5 GB"},
        {"MB rounds into GB", 999'950'000, "1 GB", "1 GB"},
        {"TB", 2'000'398'934'016, "2 TB", "2 TB"},
        {"TB with decimals", 4'000'787'030'016, "4 TB", "4 TB"},
        {"TB fraction", 1'250'000'000'000, "1.25 TB", "1,25 TB"},
        {"PB", 1'500'000'000'000'000, "1.5 PB", "1,5 PB"},
        {"largest count", std::numeric_limits<std::uint64_t>::max(), "18.45 EB", "18,45 EB"},
    };
    for (const Row& row : rows) {
        // The second argument picks German; the row's name tells which case failed.
        EXPECT_EQ(formatByteCount(row.bytes, false).toStdString(), row.english) << row.name;
        EXPECT_EQ(formatByteCount(row.bytes, true).toStdString(), row.german) << row.name;
    }
}

}  // namespace
}  // namespace halvora::ui
