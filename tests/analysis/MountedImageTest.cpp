#include "SleuthKitOracle.h"

#include "analysis/MountedImage.h"
#include "platform/ChildProcess.h"
#include "platform/LoopDevice.h"
#include "platform/MountTable.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace halvora::analysis {
namespace {

namespace fs = std::filesystem;

std::string sha256(const std::string& path)
{
    return test::runProcess({"sha256sum", path}).out.substr(0, 64);
}

// Loop devices still attached to the image.
std::string loopsOver(const std::string& path)
{
    return test::runProcess({"losetup", "--associated", path}).out;
}

std::string findFile(const std::vector<std::string>& mountPoints, const std::string& name)
{
    for (const auto& mp : mountPoints) {
        std::error_code ec;
        if (fs::exists(fs::path(mp) / name, ec))
            return test::readFile(fs::path(mp) / name);
    }
    return {};
}

// The safety flags among a mount's own options, in a fixed order.
std::string mountOptions(const std::string& mountPoint)
{
    for (const auto& m : platform::currentMounts()) {
        if (m.mountPoint != mountPoint)
            continue;
        std::string kept;
        for (const char* flag : {"ro", "nosuid", "nodev", "noexec"})
            if (("," + m.options + ",").find(std::string(",") + flag + ",") != std::string::npos)
                kept += (kept.empty() ? "" : ",") + std::string(flag);
        return kept;
    }
    return "not mounted";
}

TEST(MountedImageTest, AttachShowsTheFilesAndDetachLeavesNothingBehind)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    for (const char* tool : {"losetup", "ntfs-3g", "sgdisk", "mkntfs", "mke2fs"})
        if (!platform::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* name;
        const char* variant;
    } rows[] = {
        {"primary GPT", ""},
        // The kernel does not read a GPT without its protective MBR: one
        // loop device per partition that the finder sees stands in.
        {"backup GPT only", "backup-only"},
    };
    for (const auto& row : rows) {
        std::string image =
            test::fixtureImage("make-gpt.sh", {row.variant}, std::string("gpt-") + row.variant + ".img");
        ASSERT_FALSE(image.empty()) << test::fixtureError(std::string("gpt-") + row.variant + ".img");
        std::string before = sha256(image);

        auto attached = MountedImage::attach(image, false);
        ASSERT_TRUE(attached.image) << row.name << ": " << attached.error.value_or("");
        const MountedImage& m = *attached.image;
        EXPECT_EQ(m.imagePath, image);
        EXPECT_EQ(m.id.size(), 36u);
        EXPECT_EQ(m.device.rfind("/dev/loop", 0), 0u) << row.name;
        // Kernel partition nodes where the kernel makes them (some kernels
        // are built without partition tables), else one device each.
        platform::LoopDevice probe = platform::LoopDevice::adopt(m.device);
        EXPECT_EQ(probe.partitionNodes().size() + m.partitionDevices.size(), 2u) << row.name;
        probe.disown();
        ASSERT_EQ(m.mountPoints.size(), 2u) << row.name;
        EXPECT_EQ(findFile(m.mountPoints, "hello.txt"), "hello from ntfs\n") << row.name;
        EXPECT_EQ(findFile(m.mountPoints, "note.txt"), "hello from ext4\n") << row.name;
        for (const auto& mp : m.mountPoints) {
            // Private folders, never named after a label in the image.
            EXPECT_EQ(fs::path(mp).filename().string().rfind("halvora-mount-", 0), 0u) << mp;
            EXPECT_EQ(mountOptions(mp), "ro,nosuid,nodev,noexec") << mp;
            int fd = ::open((mp + "/new.txt").c_str(), O_CREAT | O_WRONLY, 0600);
            EXPECT_LT(fd, 0) << mp << " is writable";
            if (fd >= 0)
                ::close(fd);
        }
        // The CLI detaches by device alone: the rebuilt record must hold the same.
        MountedImage rebuilt = MountedImage::forDevice(m.device);
        auto sorted = [](std::vector<std::string> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(rebuilt.mountPoints), sorted(m.mountPoints)) << row.name;
        // Loop numbers are handed out in whatever order other users free them,
        // so the rebuilt list may name the same devices in another order.
        EXPECT_EQ(sorted(rebuilt.partitionDevices), sorted(m.partitionDevices)) << row.name;

        EXPECT_EQ(MountedImage::detach(rebuilt, false), std::nullopt) << row.name;
        EXPECT_EQ(loopsOver(image), "") << row.name;
        for (const auto& mp : m.mountPoints)
            EXPECT_FALSE(fs::exists(mp)) << mp;
        for (const auto& entry : platform::currentMounts())
            for (const auto& mp : m.mountPoints)
                EXPECT_NE(entry.mountPoint, mp);
        EXPECT_EQ(sha256(image), before) << row.name;
    }
}

TEST(MountedImageTest, WholeImageFatAndExfatVolumesMountThroughFuse)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "needs root, loop devices and FUSE";
    for (const char* tool : {"fusefat", "mount.exfat-fuse", "mkfs.vfat", "mkfs.exfat"})
        if (!platform::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* name;
        const char* script;
        std::vector<std::string> args;
        const char* file;  // a present file of the fixture
    } rows[] = {
        {"FAT16 through fusefat", "make-fat.sh", {"16"}, "spacer.bin"},
        {"exFAT through exfat-fuse", "make-exfat.sh", {}, "plain.bin"},
    };
    for (const auto& row : rows) {
        std::string name = std::string("mount-") + row.script + ".img";
        std::string image = test::fixtureImage(row.script, row.args, name);
        ASSERT_FALSE(image.empty()) << test::fixtureError(name);
        std::string before = sha256(image);
        auto attached = MountedImage::attach(image, false);
        ASSERT_TRUE(attached.image) << row.name << ": " << attached.error.value_or("");
        ASSERT_EQ(attached.image->mountPoints.size(), 1u) << row.name;
        const std::string& mp = attached.image->mountPoints[0];
        EXPECT_TRUE(fs::is_regular_file(fs::path(mp) / row.file)) << row.name;
        EXPECT_EQ(mountOptions(mp), "ro,nosuid,nodev,noexec") << row.name;
        EXPECT_EQ(MountedImage::detach(MountedImage::forDevice(attached.image->device), false), std::nullopt)
            << row.name;
        EXPECT_FALSE(fs::exists(mp)) << row.name;
        EXPECT_EQ(loopsOver(image), "") << row.name;
        EXPECT_EQ(sha256(image), before) << row.name;
    }
}

TEST(MountedImageTest, AnImageWithoutAFileSystemAttachesWithNoMountPoints)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    test::TempDir dir;
    test::writeFile(dir / "blank.img", std::string(1024 * 1024, '\0'));
    auto attached = MountedImage::attach((dir / "blank.img").string(), false);
    ASSERT_TRUE(attached.image) << attached.error.value_or("");
    EXPECT_TRUE(attached.image->mountPoints.empty());
    EXPECT_EQ(MountedImage::detach(*attached.image, false), std::nullopt);
    EXPECT_EQ(loopsOver((dir / "blank.img").string()), "");

    // A device that is not there: losetup's words say so. (Never detach a
    // real device twice: another program may have it by now.)
    MountedImage gone;
    gone.device = "/dev/loop-halvora-never";
    auto failure = MountedImage::detach(gone, false);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("/dev/loop-halvora-never"), std::string::npos) << *failure;

    auto missing = MountedImage::attach((dir / "missing.img").string(), false);
    EXPECT_FALSE(missing.image);
    ASSERT_TRUE(missing.error);
    EXPECT_FALSE(missing.error->empty());

    // losetup repeats the name, whose byte 0xFF is no UTF-8: its words count
    // as none and the fixed text stands in.
    auto garbled = MountedImage::attach((dir / "missing-\xFF.img").string(), false);
    EXPECT_FALSE(garbled.image);
    EXPECT_EQ(garbled.error.value_or(""), "The image could not be mounted.");
}

TEST(MountedImageTest, AMountToolThatFailsWithoutWordsGivesTheFixedText)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "needs root, loop devices and FUSE";
    if (!platform::haveProgram("fusefat"))
        GTEST_SKIP() << "fusefat is not installed";
    // A FAT16 boot sector with every field 0: fusefat dies of it on a
    // division by zero and says nothing.
    std::string bytes(1024 * 1024, '\0');
    bytes[510] = char(0x55);
    bytes[511] = char(0xAA);
    bytes.replace(54, 8, "FAT16   ");
    test::TempDir dir;
    test::writeFile(dir / "silent.img", bytes);
    struct Row {
        bool german;
        const char* expected;
    } rows[] = {
        {false, "The image could not be mounted."},
        {true, "Das Abbild ließ sich nicht einhängen."},
    };
    for (const auto& row : rows) {
        auto attached = MountedImage::attach((dir / "silent.img").string(), row.german);
        EXPECT_FALSE(attached.image) << row.expected;
        EXPECT_EQ(attached.error.value_or(""), row.expected);
        EXPECT_EQ(loopsOver((dir / "silent.img").string()), "") << row.expected;
    }
}

}  // namespace
}  // namespace halvora::analysis
