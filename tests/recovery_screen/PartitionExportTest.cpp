/*
 * Exports byte ranges of an image to files and compares them with the source bytes. The tests
 * write a patterned image, call exportPartitionFile and then look at its outcome, the file and the
 * folder around it. Together they fix that a range past the image's end is still saved, with the
 * lack counted, while an invalid range or a full destination leaves no new file.
 */
#include "recovery_screen/PartitionExport.h"

#include "ModelHarness.h"
#include "support/PatternBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace halvora::recovery_screen {
namespace {

using namespace test;

// 131 * i alone repeats after 256 bytes. The i / 4093 term shifts the sequence as it goes on: byte
// 0 is 0 and byte 4096 is 1, so a range read 4096 bytes off doesn't compare equal.
std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    return s;
}

std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted before lists are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PartitionExportTest, CopiesTheRangeAndStopsAtTheImageEnd)
{
    TempDir dir;
    const std::string image = pattern(9 * 1024 * 1024 + 123);
    writeFile(dir / "disk.img", image);
    struct Row {
        const char* name;
        std::int64_t offset;
        std::int64_t size;
        std::int64_t wantBytes;
        // For a saved range, wantBytes + wantMissing is the size asked for. In the last row offset
        // + size is exactly INT64_MAX, the largest sum that doesn't overflow.
        std::int64_t wantMissing;
    } rows[] = {
        {"inside, over several pieces", 1048576, 5 * 1048576 + 7, 5 * 1048576 + 7, 0},
        {"up to the last byte", 1048576, 8 * 1048576 + 123, 8 * 1048576 + 123, 0},
        {"runs past the end", 1048576, 10 * 1048576, 8 * 1048576 + 123, 2 * 1048576 - 123},
        {"starts past the end", 10 * 1048576, 4096, 0, 4096},
        {"size near the 64-bit limit", 4096, INT64_MAX - 4096, 9 * 1048576 + 123 - 4096, INT64_MAX - 9 * 1048576 - 123},
    };
    for (const auto& row : rows) {
        // The folder "out" doesn't exist for the first row, so the export has to make it. Later
        // rows replace the file of the row before.
        fs::path out = dir / "out" / "part.img";
        std::vector<std::pair<std::int64_t, std::int64_t>> progress;
        auto outcome = exportPartitionFile((dir / "disk.img").string(), out, row.offset, row.size,
                                           [&](std::int64_t d, std::int64_t t) { progress.emplace_back(d, t); });
        ASSERT_TRUE(outcome.saved) << row.name;
        EXPECT_EQ(outcome.missing, row.wantMissing) << row.name;
        std::string got = readFile(out);
        ASSERT_EQ(static_cast<std::int64_t>(got.size()), row.wantBytes) << row.name;
        // substr throws when its start lies past the end, so the offset is capped for the row that
        // starts there.
        EXPECT_TRUE(got == image.substr(std::min<std::size_t>(row.offset, image.size()), got.size())) << row.name;
        if (row.wantBytes > 0) {
            ASSERT_FALSE(progress.empty()) << row.name;
            EXPECT_EQ(progress.back(), std::make_pair(row.wantBytes, row.wantBytes)) << row.name;
            // One report for each piece of 4 MiB, rounded up: 5 MiB + 7 bytes take two, 8 MiB +
            // 123 bytes take three.
            EXPECT_EQ(progress.size(), static_cast<std::size_t>((row.wantBytes + 0x3FFFFF) / 0x400000)) << row.name;
        }
        EXPECT_EQ(folderEntries(dir / "out"), std::vector<std::string>{"part.img"}) << row.name << ": no leftovers";
    }
}

TEST(PartitionExportTest, ASecondExportReplacesTheFirstAndBadRangesWriteNothing)
{
    TempDir dir;
    writeFile(dir / "disk.img", pattern(64 * 1024));
    fs::path out = dir / "p.img";
    writeFile(out, "an older export that is much longer than the new one will be ............");
    ASSERT_TRUE(exportPartitionFile((dir / "disk.img").string(), out, 0, 10, {}).saved);
    EXPECT_EQ(readFile(out), pattern(10));

    struct Row {
        const char* name;
        std::string image;
        std::int64_t offset;
        std::int64_t size;
    } rows[] = {
        {"negative offset", (dir / "disk.img").string(), -512, 1024},
        {"size 0", (dir / "disk.img").string(), 0, 0},
        {"offset + size overflows", (dir / "disk.img").string(), 4096, INT64_MAX},
        {"image missing", (dir / "gone.img").string(), 0, 1024},
    };
    for (const auto& row : rows) {
        fs::path target = dir / "bad" / "x.img";
        EXPECT_FALSE(exportPartitionFile(row.image, target, row.offset, row.size, {}).saved) << row.name;
        EXPECT_FALSE(fs::exists(target)) << row.name;
    }
}

TEST(PartitionExportTest, AFullDestinationLeavesNoFileUnderEitherName)
{
    SmallVolume volume("1m");
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    TempDir dir;
    writeFile(dir / "disk.img", pattern(3 * 1024 * 1024));
    fs::path out = volume.path() / "p.img";
    writeFile(out, "the export before");
    // 3 MiB can't fit on a volume of 1 MiB, so the write fails partway. The older file survives
    // because the new bytes go to a temporary name first.
    EXPECT_FALSE(exportPartitionFile((dir / "disk.img").string(), out, 0, 3 * 1024 * 1024, {}).saved);
    EXPECT_EQ(readFile(out), "the export before") << "a failed export leaves the older file as it was";
    EXPECT_EQ(folderEntries(volume.path()), std::vector<std::string>{"p.img"}) << "the temporary copy is gone";
}

}  // namespace
}  // namespace halvora::recovery_screen
