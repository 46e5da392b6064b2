// Images on a file system without sparse files or file modes: exFAT through
// exfat-fuse and FAT through fusefat on a loop device, as a USB stick would be.
#include "FakeBlockDevice.h"
#include "HelperJob.h"

#include "helper/StopFlag.h"
#include "imaging/RescueEngine.h"
#include "support/PatternBytes.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace halvora::test {
namespace {

using imaging::RescueEngine;
using imaging::RescueState;
using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kSource = "/dev/fakedisk0";

// A writable exFAT (exfat-fuse) or FAT (fusefat) volume mounted in a
// temporary folder.
class FuseVolume {
public:
    enum class Kind { Exfat, Fat };

    static std::string unavailableReason(Kind kind = Kind::Exfat)
    {
        if (::geteuid() != 0)
            return "needs root for loop devices and FUSE";
        const char* mkfs = kind == Kind::Fat ? "mkfs.vfat" : "mkfs.exfat";
        const char* mounter = kind == Kind::Fat ? "fusefat" : "mount.exfat-fuse";
        for (const char* tool : {mkfs, mounter, "losetup", "fusermount3"})
            if (!haveProgram(tool))
                return std::string(tool) + " is not installed";
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return "no /dev/fuse here";
        return {};
    }

    explicit FuseVolume(std::uint64_t bytes, Kind kind = Kind::Exfat)
    {
        auto image = (m_dir / "volume.img").string();
        std::filesystem::create_directory(mountPoint());
        const std::string mkfs = kind == Kind::Fat ? "mkfs.vfat" : "mkfs.exfat";
        if (runProcess({"truncate", "-s", std::to_string(bytes), image}, 20s).exitCode != 0 ||
            runProcess({mkfs, image}, 60s).exitCode != 0) {
            m_error = mkfs + " failed";
            return;
        }
        ChildResult loop = runProcess({"losetup", "-f", "--show", image}, 20s);
        if (loop.exitCode != 0) {
            m_error = "losetup failed: " + loop.err;
            return;
        }
        m_loop = loop.out.substr(0, loop.out.find('\n'));
        std::vector<std::string> mount = {"mount.exfat-fuse", m_loop, mountPoint().string()};
        if (kind == Kind::Fat)
            mount = {"fusefat", "-o", "rw+", m_loop, mountPoint().string()};
        ChildResult mounted = runProcess(mount, 30s);
        if (mounted.exitCode != 0)
            m_error = mount[0] + " failed: " + mounted.err;
        m_mounted = mounted.exitCode == 0;
    }

    ~FuseVolume()
    {
        if (m_mounted)
            runProcess({"fusermount3", "-u", mountPoint().string()}, 30s);
        if (!m_loop.empty())
            runProcess({"losetup", "-d", m_loop}, 20s);
    }

    std::filesystem::path mountPoint() const { return m_dir / "mnt"; }
    const std::string& error() const { return m_error; }

private:
    TempDir m_dir;
    std::string m_loop;
    bool m_mounted = false;
    std::string m_error;
};

class ZeroFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = FuseVolume::unavailableReason(); !why.empty())
            GTEST_SKIP() << why;
        volume = std::make_unique<FuseVolume>(160 * kMiB);
        ASSERT_TRUE(volume->error().empty()) << volume->error();
        helper::clearStopFlag();
    }

    imaging::RescueJob jobFor(std::uint64_t size)
    {
        data = patternBytes(size);
        fake.addDisk(kSource, data, true);
        auto job = helperJob(volume->mountPoint(), kSource);
        job.statusPath = (dir / "status.json").string();
        job.controlPath = (dir / "control").string();
        job.chunkBytes = 1 * kMiB;
        return job;
    }

    int run(const imaging::RescueJob& job)
    {
        engine = std::make_unique<RescueEngine>(job, fake, platform::UserId{::getuid(), ::getgid()},
                                                [this](const std::string& line) { lines.push_back(line); });
        return engine->runJob();
    }

    bool logged(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    std::unique_ptr<FuseVolume> volume;
    TempDir dir;
    FakeBlockDevice fake;
    std::string data;
    std::unique_ptr<RescueEngine> engine;
    std::vector<std::string> lines;
};

TEST_F(ZeroFillTest, ALargeGapIsFilledWithProgressAndCanBeStoppedAndResumed)
{
    auto job = jobFor(72 * kMiB);
    job.rangeStart = 68 * kMiB;
    // Stop as soon as the fill announces itself; it is obeyed between steps.
    std::atomic<bool> sawFill{false};
    engine.reset();
    auto sink = [&](const std::string& line) {
        lines.push_back(line);
        if (line.find("filled with zeros up to byte 71303168 (71.3 MB)") != std::string::npos &&
            !sawFill.exchange(true))
            writeFile(job.controlPath, "stop");
    };
    // Slow reads after the fill, so the stop is seen before the range ends
    // even when the fill itself is quicker than a control check.
    fake.onRead([](const FakeBlockDevice::Read&) { std::this_thread::sleep_for(100ms); });
    {
        RescueEngine first(job, fake, platform::UserId{::getuid(), ::getgid()}, sink);
        ASSERT_EQ(first.runJob(), 0);
        EXPECT_EQ(first.state(), RescueState::Stopped);
    }
    EXPECT_TRUE(sawFill);
    EXPECT_TRUE(logged("The target (fuseblk) has no sparse files"));

    fake.onRead({});
    writeFile(job.controlPath, "run");
    job.resume = true;
    job.rangeStart = 0;
    ASSERT_EQ(run(job), 0);
    EXPECT_EQ(engine->state(), RescueState::Finished);
    EXPECT_EQ(readFile(job.imagePath), data);
}

TEST_F(ZeroFillTest, SmallGapsAreFilledSilentlyAndTheImageTakesItsFullSize)
{
    auto job = jobFor(8 * kMiB);
    std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(2 * kMiB), 4 * kMiB, '\0');
    fake.addDisk(kSource, data, true);
    fake.failRange(kSource, 1 * kMiB, 4096);  // pass 1 jumps ahead and writes beyond a gap
    job.sparse = true;                        // no effect on this volume
    ASSERT_EQ(run(job), 0);
    EXPECT_FALSE(logged("filled with zeros"));
    std::string expected = data;
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(1 * kMiB), 4096, '\0');
    EXPECT_EQ(readFile(job.imagePath), expected);
    struct stat st {};
    ASSERT_EQ(::stat(job.imagePath.c_str(), &st), 0);
    EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, 8 * kMiB);
}

}  // namespace
// FAT takes every file's mode from the mount: fusefat shows every file as
// its owner's alone and answers no chmod, the kernel's vfat refuses a chmod
// it cannot keep. Neither refuses the target for a drive's image any more.
// fusefat cannot give a file its length either, so on this volume the run
// ends at the next step, with that step's own text.
TEST(DriveImageMode, ATargetWithoutFileModesIsNotRefusedForThem)
{
    if (auto why = FuseVolume::unavailableReason(FuseVolume::Kind::Fat); !why.empty())
        GTEST_SKIP() << why;
    FuseVolume volume(64 * kMiB, FuseVolume::Kind::Fat);
    ASSERT_TRUE(volume.error().empty()) << volume.error();
    helper::clearStopFlag();
    TempDir dir;
    FakeBlockDevice fake;
    fake.addDisk(kSource, patternBytes(2 * kMiB), true);
    auto job = helperJob(volume.mountPoint(), kSource);
    job.statusPath = (dir / "status.json").string();
    job.controlPath = (dir / "control").string();
    job.chunkBytes = 1 * kMiB;
    RescueEngine engine(job, fake, platform::UserId{::getuid(), ::getgid()}, [](const std::string&) {});
    engine.runJob();
    EXPECT_EQ(engine.message().rfind("Cannot create image", 0), std::string::npos) << engine.message();
}

}  // namespace halvora::test
