/*
 * Checks reading an image at given offsets and writing an output file, using real files in a
 * temporary folder. The reader tests put a known byte pattern on disk and compare what comes back
 * with the same slice of the pattern, so a shifted or short read shows. cacheOffset() tells the
 * window test whether a read moved the reader's buffer. The loop device and /dev/full tests skip
 * themselves where the machine lacks what they need.
 */
#include "analysis/OutFile.h"
#include "analysis/RawFile.h"

#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace halvora::analysis;
using halvora::test::TempDir;

namespace {

std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    // i * 7 alone repeats after 256 bytes; the slow i / 251 term breaks that. Byte 0 is 0, while
    // byte 256 is (1792 + 1) & 0xFF = 1, so a read that is off by 256 bytes doesn't pass as
    // correct.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

bool sameBytes(const Bytes& got, const std::string& all, std::size_t off, std::size_t n)
{
    // The size is compared first, so memcmp doesn't run past a short result. The caller must keep
    // off + n within all.
    return got.size() == n && std::memcmp(got.data(), all.data() + off, n) == 0;
}

TEST(RawFile, ReadsAtTheEdges)
{
    TempDir dir;
    const std::string data = pattern(10000);
    halvora::test::writeFile(dir / "img", data);
    auto f = RawFile::open((dir / "img").string());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 10000);
    EXPECT_TRUE(sameBytes(f->read(9999, 4), data, 9999, 1)) << "last byte, count 4";
    EXPECT_TRUE(f->read(10000, 4).empty()) << "offset == size";
    EXPECT_TRUE(f->read(5, 0).empty()) << "count 0";
    EXPECT_TRUE(f->read(-1, 4).empty()) << "negative offset";
    EXPECT_TRUE(sameBytes(f->readUncached(100, 50), data, 100, 50));
    EXPECT_TRUE(sameBytes(f->readUncached(9990, 50), data, 9990, 10));
    EXPECT_TRUE(f->readUncached(20000, 1).empty());

    struct Row {
        const char* name;
        std::int64_t offset, count, expected;
    } rows[] = {
        {"inside", 100, 50, 50},        {"over the end", 9990, 50, 10}, {"at the end", 10000, 50, 0},
        {"negative offset", -1, 50, 0}, {"count 0", 5, 0, 0},
    };
    for (const auto& row : rows) {
        // 64 bytes leave room for the largest count in the rows, 50.
        Bytes into(64, 0xEE);
        EXPECT_EQ(f->readUncachedTo(row.offset, row.count, into.data()), row.expected) << row.name;
        // Cut to the expected length, because sameBytes() also compares sizes.
        into.resize(std::size_t(row.expected));
        // Rows expecting nothing skip the comparison: offset -1 turned into a size_t would point
        // far outside data.
        if (row.expected > 0)
            EXPECT_TRUE(sameBytes(into, data, std::size_t(row.offset), std::size_t(row.expected))) << row.name;
    }
}

TEST(RawFile, WindowRules)
{
    TempDir dir;
    // The image must reach beyond 1000 + kCacheSize + 8, or the straddling read below would come
    // back short.
    const std::size_t len = 12 * 1024 * 1024;
    const std::string data = pattern(len);
    halvora::test::writeFile(dir / "img", data);
    auto f = RawFile::open((dir / "img").string());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cacheOffset(), -1);

    EXPECT_TRUE(sameBytes(f->read(1000, 16), data, 1000, 16));
    EXPECT_EQ(f->cacheOffset(), 1000) << "a refill starts at the requested offset";
    EXPECT_TRUE(sameBytes(f->read(2000, 16), data, 2000, 16));
    EXPECT_EQ(f->cacheOffset(), 1000) << "served from the window";

    EXPECT_TRUE(sameBytes(f->read(5000, 2097152), data, 5000, 2097152));
    EXPECT_EQ(f->cacheOffset(), 1000) << "exactly 2 MiB goes through the window";
    EXPECT_TRUE(sameBytes(f->read(6000, 2097153), data, 6000, 2097153));
    EXPECT_EQ(f->cacheOffset(), 1000) << "above 2 MiB bypasses the window";

    // The first 8 of the 16 bytes lie inside the window that starts at 1000 and the other 8 behind
    // it.
    const std::int64_t straddle = 1000 + RawFile::kCacheSize - 8;
    EXPECT_TRUE(sameBytes(f->read(straddle, 16), data, static_cast<std::size_t>(straddle), 16));
    EXPECT_EQ(f->cacheOffset(), straddle) << "a read past the window's end refills it there";

    // The refill here finds just 100 bytes before the image ends. Asking for 500 from 10 bytes
    // further on therefore yields 90.
    const std::int64_t nearEnd = static_cast<std::int64_t>(len) - 100;
    EXPECT_TRUE(sameBytes(f->read(nearEnd, 64), data, static_cast<std::size_t>(nearEnd), 64));
    EXPECT_TRUE(sameBytes(f->read(nearEnd + 10, 500), data, static_cast<std::size_t>(nearEnd + 10), 90))
        << "the short window at the end answers with what it holds";
}

TEST(RawFile, EmptyAndMissingImages)
{
    TempDir dir;
    halvora::test::writeFile(dir / "empty", "");
    auto f = RawFile::open((dir / "empty").string());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 0);
    EXPECT_TRUE(f->read(0, 1).empty());
    EXPECT_TRUE(f->readUncached(0, 1).empty());
    EXPECT_FALSE(RawFile::open((dir / "missing").string()));
}

TEST(RawFile, BlockDeviceSizeComesFromTheKernel)
{
    if (::geteuid() != 0 || !halvora::test::haveProgram("losetup"))
        GTEST_SKIP() << "needs root and losetup to attach a loop device";
    TempDir dir;
    const std::string data = pattern(3 * 1024 * 1024);
    halvora::test::writeFile(dir / "img", data);
    auto attach = halvora::test::runProcess({"losetup", "--find", "--show", "--read-only", (dir / "img").string()});
    if (attach.exitCode != 0)
        GTEST_SKIP() << "no loop device available: " << attach.err;
    // losetup prints the device name followed by a newline, which must not become part of the
    // path.
    std::string dev = attach.out.substr(0, attach.out.find('\n'));
    auto f = RawFile::open(dev);
    // Results are collected first and checked after the detach, so no failed check can leave the
    // loop device attached.
    auto got = f ? f->read(3 * 1024 * 1024 - 10, 100) : Bytes{};
    auto size = f ? f->size() : -1;
    // Let go of the device before detaching it; a loop device that is still open stays in use.
    f.reset();
    halvora::test::runProcess({"losetup", "-d", dev});
    EXPECT_EQ(size, 3 * 1024 * 1024);
    EXPECT_TRUE(sameBytes(got, data, 3 * 1024 * 1024 - 10, 10));
}

TEST(OutFile, CreatesFoldersAndTruncates)
{
    TempDir dir;
    auto location = dir / "a" / "b" / "c.bin";
    {
        auto out = OutFile::create(location);
        ASSERT_TRUE(out);
        const std::string text = "hello";
        EXPECT_TRUE(out->writeAll({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
        EXPECT_EQ(out->close(), 0);
        EXPECT_FALSE(out->isOpen());
        EXPECT_FALSE(out->writeAll({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    }
    EXPECT_EQ(halvora::test::readFile(location), "hello");
    struct stat st {};
    ASSERT_EQ(::stat(location.c_str(), &st), 0);
    // umask can be read only by setting it, so the second call puts the old value back. With a
    // mask of 077 the expected mode below is 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
    {
        // Nothing is written this time: opening alone must empty the file.
        auto again = OutFile::create(location);
        ASSERT_TRUE(again);
    }
    EXPECT_EQ(halvora::test::readFile(location), "") << "an existing file is truncated";
    EXPECT_FALSE(OutFile::create(dir / "a" / "b" / "c.bin" / "below-a-file"));
}

TEST(OutFile, FullDestinationFailsTheWrite)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    auto out = OutFile::create("/dev/full");
    ASSERT_TRUE(out);
    // /dev/full opens normally but answers writes with "no space left", so the error has to come
    // out of writeAll().
    std::vector<std::uint8_t> bytes(4096, 1);
    EXPECT_FALSE(out->writeAll(bytes));
}

}  // namespace
