/*
 * Pins down how the byte readers treat indexes outside the array, negative ones included, and how
 * raw bytes become text and file names. Integer and text readers take outside bytes as zero, while
 * the matchers refuse a pattern that is not wholly inside. Three of the four tests are tables
 * whose row name is printed on a mismatch, and a failing row does not stop the ones after it.
 */
#include "analysis/ByteReaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace halvora::analysis;

namespace {

const std::vector<std::uint8_t> kFour = {0x11, 0x22, 0x33, 0x44};

TEST(ByteReaders, IntegersReadOutsideBytesAsZero)
{
    struct Row {
        const char* name;
        std::uint64_t got;
        std::uint64_t expected;
    };
    // An outside byte keeps its place in the number: a little-endian 32-bit read at -2 takes 0, 0,
    // 0x11, 0x22 and gives 0x22110000, a big-endian one at 2 takes 0x33, 0x44, 0, 0 and gives
    // 0x33440000.
    const Row rows[] = {
        {"le16 inside", readLE16(kFour, 0), 0x2211},
        {"le16 at last byte", readLE16(kFour, 3), 0x0044},
        {"le16 past end", readLE16(kFour, 4), 0},
        {"le32 whole", readLE32(kFour, 0), 0x44332211},
        {"le32 at -2 uses bytes 0,1 as upper half", readLE32(kFour, -2), 0x22110000},
        {"le32 at 3 uses byte 3 lowest", readLE32(kFour, 3), 0x00000044},
        {"le32 far negative", readLE32(kFour, -1000), 0},
        {"be16", readBE16(kFour, 1), 0x2233},
        {"be32 whole", readBE32(kFour, 0), 0x11223344},
        {"be32 at 2", readBE32(kFour, 2), 0x33440000},
        {"le64 low word first", readLE64(kFour, 0), 0x44332211},
        {"le64 high word", readLE64(kFour, -4), 0x4433221100000000ULL},
        {"be64 high word first", readBE64(kFour, 0), 0x1122334400000000ULL},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.got, row.expected) << row.name;
}

TEST(ByteReaders, MatchersNeedTheWholePatternInside)
{
    const std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    const std::vector<std::uint8_t> empty;
    struct Row {
        const char* name;
        bool got;
        bool expected;
    };
    // An empty pattern still needs an index from 0 to the array's size: 6 matches, 7 and -1 do
    // not.
    const Row rows[] = {
        {"text at 0", matchesText(b, 0, "GIF8"), true},
        {"text ending at the end", matchesText(b, 2, "F89a"), true},
        {"text one past the end", matchesText(b, 3, "89a!"), false},
        {"text longer than array", matchesText(b, 0, "GIF89a!"), false},
        {"negative index", matchesText(b, -1, "G"), false},
        {"differs", matchesText(b, 0, "GIF7"), false},
        {"bytes", matchesBytes(b, 4, std::vector<std::uint8_t>{'9', 'a'}), true},
        {"empty pattern at end", matchesBytes(b, 6, empty), true},
        {"empty pattern past end", matchesBytes(b, 7, empty), false},
        {"empty pattern negative", matchesBytes(b, -1, empty), false},
        {"empty array", matchesText(empty, 0, "x"), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.got, row.expected) << row.name;
}

TEST(ByteReaders, Latin1AndUtf16)
{
    const std::vector<std::uint8_t> b = {0x41, 0xE9};
    EXPECT_EQ(latin1Text(b, 0, 2), "A\xC3\xA9");
    // Indexes 2 and 3 lie outside and become NUL characters, so the expected string is built with
    // its length of 4; a plain literal would end at the first NUL.
    EXPECT_EQ(latin1Text(b, 1, 3), std::string("\xC3\xA9\0\0", 4));
    EXPECT_EQ(latin1Text(b, -1, 2), std::string("\0A", 2));

    // Eleven bytes for six units: the last unit has only its low byte 0x41. Units 2 and 3 are
    // 0xD83D and 0xDE00, which join to 0x10000 + 0xF400 + 0x200 = 0x1F600.
    const std::vector<std::uint8_t> u = {0x48, 0x00, 0xE4, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 0x41};
    auto units = utf16Units(u, 0, 6);
    ASSERT_EQ(units.size(), 6u);
    EXPECT_EQ(units[0], 0x48);
    EXPECT_EQ(units[2], 0xD83D);
    EXPECT_EQ(units[5], 0x0041) << "the missing high byte counts as 0";
    // H, ä, U+1F600 from a surrogate pair, then a lone high surrogate.
    EXPECT_EQ(utf16Text(std::vector<std::uint16_t>(units.begin(), units.begin() + 5)),
              "H\xC3\xA4\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(ByteReaders, SanitizedFileName)
{
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Replacing comes before trimming: " a \t" turns into " a _" and then "a _", where trimming
    // first would leave "a". The rule for "." and ".." applies to the whole name only, so "../etc"
    // just has its slash replaced.
    const Row rows[] = {
        {"slash and colon", "a/b:c.txt", "a_b_c.txt"},
        {"spaces around", "  report.txt  ", "report.txt"},
        {"a tab is replaced before trimming", " a \t", "a _"},
        {"no-break and ideographic spaces trimmed", "\xC2\xA0name\xE3\x80\x80", "name"},
        {"one control character", "\x01", "_"},
        {"spaces only", "   ", "_"},
        {"empty", "", "_"},
        {"dot", ".", "_"},
        {"dot dot", "..", "_"},
        {"three dots stay", "...", "..."},
        {"accents and dot unchanged", "Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.doc", "Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.doc"},
        {"backslash and emoji unchanged", "a\\b\xF0\x9F\x98\x80", "a\\b\xF0\x9F\x98\x80"},
        {"delete and newline",
         "a\x7F"
         "b\nc",
         "a_b_c"},
        {"dot dot slash", "../etc", ".._etc"},
        {"malformed UTF-8 replaced", "a\xFF", "a\xEF\xBF\xBD"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sanitizedFileName(row.input), row.expected) << row.name;
}

}  // namespace
