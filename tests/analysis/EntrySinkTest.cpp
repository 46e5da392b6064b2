/*
 * Checks the sink's memory accounting at three levels: the size computed for one entry, the
 * running total set against the allocator's own counters, and the point where that total makes the
 * sink refuse more. The entries come from one helper that sizes each variable field separately, so
 * a wrong count can be traced to its field.
 */
#include "analysis/EntrySink.h"
#include "support/BoundedChild.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <string>

namespace halvora::analysis {
namespace {

RecoverableFile fileWith(std::size_t nameBytes, std::size_t pathBytes, std::size_t runs, std::size_t resident)
{
    RecoverableFile f;
    f.name.assign(nameBytes, 'n');
    f.path.assign(pathBytes, 'p');
    // These 16 characters are one more than libstdc++ keeps inside a string object, so each entry
    // made here owns a heap block for them. That block is the 32 bytes the expected sizes add.
    f.modified = "2025-01-01 15:32";
    f.runs.assign(runs, Run{4096, 512, false});
    if (resident > 0)
        f.resident.emplace(resident, std::uint8_t(7));
    return f;
}

TEST(EntrySinkTest, FootprintCountsTheFixedSizeAndEveryHeapBlock)
{
    struct Row {
        const char* name;
        RecoverableFile file;
        std::size_t atLeast;
    };
    const std::size_t fixed = sizeof(RecoverableFile);
    std::vector<Row> rows = {
        {"an empty entry costs its fixed size", RecoverableFile{}, fixed},
        {"short strings live inside the object", fileWith(15, 0, 0, 0), fixed + 32},
        {"a 255-byte name", fileWith(255, 0, 0, 0), fixed + 32 + 256},
        {"a path of 41 folders of 255 bytes", fileWith(8, 41 * 256, 0, 0), fixed + 32 + 41 * 256},
        {"a thousand runs", fileWith(8, 0, 1000, 0), fixed + 32 + 1000 * sizeof(analysis::Run)},
        {"700 bytes of resident data", fileWith(8, 0, 0, 700), fixed + 32 + 700},
    };
    for (const auto& row : rows) {
        std::size_t bytes = EntrySink::footprint(row.file);
        EXPECT_GE(bytes, row.atLeast) << row.name;
        // Allocator headers and the deque's blocks add a little, never much.
        EXPECT_LE(bytes, row.atLeast + 96) << row.name;
    }
}

TEST(EntrySinkTest, CountedBytesCoverWhatTheEntriesReallyHold)
{
    if (test::sanitizedBuild())
        GTEST_SKIP() << "the sanitizers replace the allocator, whose counts this compares with";
    struct Row {
        const char* name;
        RecoverableFile file;
    } rows[] = {
        {"short names, one run", fileWith(8, 0, 1, 0)},
        {"long names and paths", fileWith(120, 300, 3, 0)},
        {"resident data", fileWith(20, 40, 0, 600)},
    };
    for (const auto& row : rows) {
        EntrySink sink;
        // glibc counts blocks inside its heap in uordblks and separately mapped ones in hblkhd.
        // Large blocks can land in either, so both are summed.
        const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        for (int i = 0; i < 20000; ++i)
            sink.add(row.file);
        const std::size_t held = mallinfo2().uordblks + mallinfo2().hblkhd - before;
        // The deque's own map and first blocks come once per sink, not per entry.
        EXPECT_GE(sink.bytes() + 16384, held) << row.name << ": the allocator holds more than the sink counted";
        EXPECT_LE(sink.bytes(), held + held / 10) << row.name << ": counted far more than held";
    }
}

TEST(EntrySinkTest, TheSinkFillsByItsEntriesMemoryBeforeItsCount)
{
    EntrySink sink;
    const RecoverableFile big = fileWith(8, 64 * 1024, 0, 0);
    // What the sink keeps is a copy, whose strings hold no spare capacity.
    const RecoverableFile copy = big;
    std::size_t each = EntrySink::footprint(copy);
    std::size_t kept = 0;
    while (sink.add(big))
        ++kept;
    EXPECT_TRUE(sink.full());
    // The division rounds up because the entry that crosses the limit is still kept, and only the
    // next one is refused. With a limit of 100 and 30 bytes each, 4 would be kept.
    EXPECT_EQ(kept, (EntrySink::kMaxBytes + each - 1) / each);
    EXPECT_FALSE(sink.add(RecoverableFile{})) << "a full sink keeps nothing more";
    EXPECT_EQ(sink.entries.size(), kept);
}

}  // namespace
}  // namespace halvora::analysis
