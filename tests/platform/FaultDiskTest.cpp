// The failing-drive simulator, checked with plain reads: the fault-injection
// tests of the imaging helper rely on each of these behaviours.
#include "support/FaultDiskFixture.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace halvora::test {
namespace {

using namespace std::chrono_literals;

// The simulated disk is 1 MiB, and the offsets used below must stay inside it: bytes() cuts from
// the reference data, where substr throws past the end.
constexpr std::size_t kSize = 1 << 20;

// The bytes read, or "errno <n>" when the read failed.
std::string readAt(int fd, std::uint64_t offset, std::size_t length)
{
    std::string buf(length, '\0');
    // pread leaves the descriptor's file position alone, so a reader on another thread can share
    // m_fd with the test.
    ssize_t n = ::pread(fd, buf.data(), length, static_cast<off_t>(offset));
    if (n < 0)
        return "errno " + std::to_string(errno);
    // A short read gives a shorter string, which then differs from the expected bytes instead of
    // passing with padding.
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

// Builds the same text as a failed readAt, so both can be compared directly; EIO, which is 5 on
// Linux, gives "errno 5".
std::string errnoText(int e)
{
    return "errno " + std::to_string(e);
}

bool listed(const std::filesystem::path& dir, const std::string& name)
{
    // Reads the folder entry by entry because a name can be missing from a listing while stat
    // still finds it, or the other way round. A folder that cannot be opened counts as not listing
    // the name.
    bool found = false;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            found = found || name == e->d_name;
        ::closedir(d);
    }
    return found;
}

// Adds an open read-only descriptor to the mounted disk of the base fixture, so tests can follow
// what happens to a reader that was there before a fault.
class FaultDiskTest : public FaultDiskFixture {
protected:
    void SetUp() override
    {
        mountFaultDisk(kSize);
        // A skip or fatal failure inside mountFaultDisk returns from that function alone, so it
        // has to be asked for here before m_disk is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_fd = ::open(m_disk->devicePath().c_str(), O_RDONLY);
        ASSERT_GE(m_fd, 0) << std::strerror(errno);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when m_fd may still be -1. The
        // descriptor is closed before the base class clears up, in reverse order of SetUp.
        if (m_fd >= 0)
            ::close(m_fd);
        FaultDiskFixture::TearDown();
    }
    std::string bytes(std::uint64_t offset, std::size_t length) const { return m_data.substr(offset, length); }

    int m_fd = -1;
};

TEST_F(FaultDiskTest, ReadsFailExactlyWhereConfigured)
{
    // Each call hands over the full set of lines. Were the commented line active, the first row
    // below would fail, since it reads bytes 0 to 4095.
    m_disk->setFaults({"eio 8192 512", "# eio 0 4096", "eio not a number", "slow 65536 4096 150"});
    struct Row {
        const char* name;
        std::uint64_t offset;
        std::size_t length;
        bool fails;
    };
    // The bad sector covers bytes 8192 to 8703. The rows touch its last byte, 8703, and stop just
    // short of it on both sides: one read ends at 8191, the other starts at 8704. A request that
    // merely overlaps the sector fails as a whole rather than returning the good bytes before it.
    const Row rows[] = {
        {"healthy start (comment and broken lines ignored)", 0, 4096, false},
        {"whole bad sector", 8192, 512, true},
        {"request overlapping the bad sector's last byte", 8192 + 511, 1, true},
        {"request covering the bad sector", 4096, 8192, true},
        {"sector right before", 8192 - 512, 512, false},
        {"sector right after", 8192 + 512, 512, false},
        {"slow range reads correctly", 65536, 4096, false},
    };
    for (const auto& row : rows) {
        std::string got = readAt(m_fd, row.offset, row.length);
        if (row.fails)
            EXPECT_EQ(got, errnoText(EIO)) << row.name;
        else
            EXPECT_TRUE(got == bytes(row.offset, row.length)) << row.name << ": " << got.substr(0, 20);
    }
    auto start = std::chrono::steady_clock::now();
    // 512 bytes are only part of the slow range, yet the full 150 ms delay applies.
    readAt(m_fd, 65536, 512);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "slow line had no effect";

    m_disk->setFaults({});
    EXPECT_TRUE(readAt(m_fd, 8192, 512) == bytes(8192, 512)) << "removing the line heals the sector";
}

TEST_F(FaultDiskTest, FlakySectorFailsCountTimesThenReads)
{
    m_disk->setFaults({"flaky 16384 512 3"});
    // Each failing read uses up one of the three, so the fourth is the first to return data.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(readAt(m_fd, 16384, 512), errnoText(EIO)) << "read " << i;
    EXPECT_TRUE(readAt(m_fd, 16384, 512) == bytes(16384, 512)) << "fourth read";
    EXPECT_TRUE(readAt(m_fd, 16384, 512) == bytes(16384, 512)) << "fifth read";
    // Rewriting the same line keeps its count; a new line starts afresh.
    m_disk->setFaults({"flaky 16384 512 3"});
    // A restarted count would make this read fail again.
    EXPECT_TRUE(readAt(m_fd, 16384, 512) == bytes(16384, 512));
    // The changed count makes this a different line, so the failures spent on the old one do not
    // matter: one read fails and the next succeeds.
    m_disk->setFaults({"flaky 16384 512 1"});
    EXPECT_EQ(readAt(m_fd, 16384, 512), errnoText(EIO));
    EXPECT_TRUE(readAt(m_fd, 16384, 512) == bytes(16384, 512));
}

TEST_F(FaultDiskTest, HungReadWaitsUntilReleased)
{
    m_disk->setFaults({"hang 32768 4096"});
    auto hung = std::async(std::launch::async, [&] { return readAt(m_fd, 32768, 4096); });
    // Waits until the simulator really holds the read. Without this, the timeout below could pass
    // merely because the thread had not started yet.
    ASSERT_TRUE(m_disk->waitForHung(1, 5s));
    EXPECT_EQ(hung.wait_for(300ms), std::future_status::timeout) << "the read came back while hung";
    EXPECT_TRUE(readAt(m_fd, 0, 4096) == bytes(0, 4096)) << "other reads go on during a hang";

    // The hang line stays in place, so it is the release line that frees the waiting read, which
    // then delivers the proper data.
    m_disk->setFaults({"hang 32768 4096", "release"});
    ASSERT_EQ(hung.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(hung.get() == bytes(32768, 4096));
    EXPECT_EQ(m_disk->hungReads(), 0);
}

TEST_F(FaultDiskTest, TeardownReleasesAHungReaderAndUnmounts)
{
    // What happens when a test fails while its reader hangs: the reader
    // comes back and nothing stays mounted.
    const auto mountPoint = m_disk->devicePath().parent_path();
    m_disk->setFaults({"hang 0 4096"});
    auto hung = std::async(std::launch::async, [&] { return readAt(m_fd, 0, 4096); });
    ASSERT_TRUE(m_disk->waitForHung(1, 5s));
    m_disk->teardown();
    // Only the return of the read matters here, not whether it brought data or an error.
    EXPECT_EQ(hung.wait_for(5s), std::future_status::ready);
    // findmnt exits with a non-zero status when it finds no such mount, so failure of the command
    // is the wanted result.
    auto mounts = runProcess({"findmnt", "--noheadings", mountPoint.string()}, 10s);
    EXPECT_NE(mounts.exitCode, 0) << "still mounted: " << mounts.out;
}

TEST_F(FaultDiskTest, CountedHangThenErrorAndRemovedLine)
{
    // The first read hangs; after its release it meets the error line, and
    // later reads fail at once.
    m_disk->setFaults({"hang 32768 4096 1", "eio 32768 512"});
    auto first = std::async(std::launch::async, [&] { return readAt(m_fd, 32768, 4096); });
    ASSERT_TRUE(m_disk->waitForHung(1, 5s));
    // The count of 1 is used up by the waiting read, so this one passes the hang line and meets
    // the error line. Its 4096 bytes include the 512 bad ones.
    EXPECT_EQ(readAt(m_fd, 32768, 4096), errnoText(EIO)) << "second read must not hang";
    // Dropping the hang line frees the reader just as a release line does. The freed read is
    // judged by the lines that remain, hence EIO and not data.
    m_disk->setFaults({"eio 32768 512"});
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(first.get(), errnoText(EIO));
}

TEST_F(FaultDiskTest, GoneDriveVanishesAndComesBack)
{
    const auto path = m_disk->devicePath();
    m_disk->setFaults({"gone"});
    // The descriptor opened earlier gets ENXIO, whereas looking up the path gives ENOENT: the
    // device is gone for one and the name for the other.
    EXPECT_EQ(readAt(m_fd, 0, 4096), errnoText(ENXIO));
    struct stat st {};
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_LT(::open(path.c_str(), O_RDONLY), 0);
    EXPECT_FALSE(listed(path.parent_path(), "disk"));

    m_disk->setFaults({});
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The size shows that the same full disk is back, not an empty placeholder.
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kSize);
    EXPECT_TRUE(listed(path.parent_path(), "disk"));
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(readAt(fd, 4096, 4096) == bytes(4096, 4096));
    ::close(fd);
    EXPECT_TRUE(readAt(m_fd, 0, 512) == bytes(0, 512)) << "an old descriptor reads again too";
}

TEST_F(FaultDiskTest, VanishLineTakesTheDriveAwayOnFirstTouch)
{
    // Offset 524288 is the middle of the disk, so the read at 0 does not touch the range. Once a
    // read does, the loss applies to all offsets until the faults are replaced.
    m_disk->setFaults({"vanish 524288 4096"});
    EXPECT_TRUE(readAt(m_fd, 0, 4096) == bytes(0, 4096)) << "untouched: still there";
    EXPECT_EQ(readAt(m_fd, 524288, 4096), errnoText(ENXIO));
    EXPECT_EQ(readAt(m_fd, 0, 4096), errnoText(ENXIO)) << "stays gone after the touch";
    EXPECT_FALSE(std::filesystem::exists(m_disk->devicePath()));
    m_disk->setFaults({});
    EXPECT_TRUE(readAt(m_fd, 524288, 4096) == bytes(524288, 4096));
}

TEST_F(FaultDiskTest, ReadOnly)
{
    EXPECT_LT(::open(m_disk->devicePath().c_str(), O_RDWR), 0);
    EXPECT_LT(::pwrite(m_fd, "x", 1, 0), 0);
}

TEST_F(FaultDiskTest, LoopDeviceWith4096ByteSectorsPassesErrorsOn)
{
    std::string why = FaultDisk::loopUnavailableReason();
    if (!why.empty())
        GTEST_SKIP() << why;
    // After attaching, sourcePath() names the loop device, so the reads below pass through the
    // kernel's block layer.
    ASSERT_TRUE(m_disk->attachLoop(4096)) << m_disk->error();
    auto ss = runProcess({"blockdev", "--getss", m_disk->sourcePath()}, 10s);
    EXPECT_EQ(ss.out, "4096\n") << ss.err;
    m_disk->setFaults({"eio 131072 512"});
    // O_DIRECT goes round the page cache, so reads reach the simulator instead of cached data. It
    // needs an aligned buffer, offset and length: 131072 is 32 times 4096.
    int fd = ::open(m_disk->sourcePath().c_str(), O_RDONLY | O_DIRECT);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    void* mem = nullptr;
    ASSERT_EQ(::posix_memalign(&mem, 4096, 8192), 0);
    // Owns the memory from here on, so a failing assertion below still frees it.
    std::unique_ptr<void, decltype(&std::free)> buf(mem, &std::free);
    // The fault covers just 512 bytes, but the loop device reads in sectors of 4096, so the whole
    // sector fails.
    EXPECT_EQ(::pread(fd, buf.get(), 4096, 131072), -1);
    EXPECT_EQ(errno, EIO);
    // Starts at the very next sector, 135168, and fills the 8192-byte buffer, which shows that the
    // error does not spread to its neighbours.
    ASSERT_EQ(::pread(fd, buf.get(), 8192, 131072 + 4096), 8192);
    EXPECT_EQ(std::string(static_cast<char*>(buf.get()), 8192), bytes(131072 + 4096, 8192));
    ::close(fd);
}

}  // namespace
}  // namespace halvora::test
