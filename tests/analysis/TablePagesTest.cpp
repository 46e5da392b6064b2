/*
 * Checks that TablePages::value reads little-endian numbers correctly where a table crosses page
 * edges, runs past the end of the image or starts so far out that the position overflows. Bytes
 * that are not there count as 0.
 */
#include "TestImage.h"

#include "analysis/TablePages.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvora::analysis {
namespace {

TEST(TablePagesTest, ValuesAcrossPageEdgesAndPastTheImageEnd)
{
    // A table at offset 100 whose byte i is i % 251, the image ending 2 bytes
    // into the table's third page.
    const std::int64_t tableAt = 100;
    Bytes bytes(tableAt + 2 * TablePages::kPageBytes + 2);
    for (std::size_t i = tableAt; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t((i - tableAt) % 251);
    test::TestImage image(bytes);
    // Works out the expected value from the pattern: le(4095, 2) takes 4095 % 251 = 79 and 4096 %
    // 251 = 80, which gives 80 * 256 + 79 = 20559.
    auto le = [](std::int64_t rel, int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= std::uint32_t((rel + i) % 251) << (8 * i);
        return v;
    };
    struct Row {
        const char* name;
        std::int64_t rel;
        int width;
        std::uint32_t expected;
    } rows[] = {
        {"first entry", 0, 4, le(0, 4)},
        {"inside the first page", 1000, 2, le(1000, 2)},
        {"a 16-bit entry over the first page edge", 4095, 2, le(4095, 2)},
        {"a 32-bit entry over the second page edge", 8190, 4, le(8190, 4)},
        {"the last two bytes of the image", 8192, 2, le(8192, 2)},
        {"partly past the image end", 8193, 4, le(8193, 1)},
        {"wholly past the image end", 8196, 4, 0},
        {"far past the image end", std::int64_t{1} << 40, 4, 0},
        {"before the table", -1, 4, 0},
        {"the first entry again, after the others", 0, 4, le(0, 4)},
    };
    // One object serves the rows in order, so the last row, back at the start, would reveal a
    // wrong page kept from an earlier read.
    TablePages pages(image.file(), tableAt);
    for (const auto& row : rows)
        EXPECT_EQ(pages.value(row.rel, row.width), row.expected) << row.name;
}

TEST(TablePagesTest, ATableAtAnOffsetThatWouldOverflowReadsAsZeros)
{
    // With 0xFF everywhere, a read from the image could not give 0. The position max - 10 + 4000
    // does not fit in 64 bits.
    test::TestImage image(Bytes(4096, 0xFF));
    TablePages pages(image.file(), std::numeric_limits<std::int64_t>::max() - 10);
    EXPECT_EQ(pages.value(4 * 1000, 4), 0u);
}

}  // namespace
}  // namespace halvora::analysis
