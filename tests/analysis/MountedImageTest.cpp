/*
 * Attaches disk images through loop devices as root, checks what gets mounted and with which
 * options, then detaches and looks for leftovers. A test first skips if a privilege, device node
 * or tool it needs is absent, then takes an image from a fixture script or writes one itself. The
 * helpers ask witnesses outside the class under test: losetup for the attached devices, the mount
 * table for types and flags, sha256sum for the image's content. Detaching is done partly with the
 * record that attach returned and partly with one rebuilt from the device name, since both must
 * undo the whole attach.
 */
#include "SleuthKitOracle.h"

#include "analysis/MountedImage.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystemType.h"
#include "platform/LoopDevice.h"
#include "platform/MountTable.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace halvora::analysis {
namespace {

namespace fs = std::filesystem;

// sha256sum prints 64 hex digits before the file name; keeping only the digits lets two calls be
// compared by content alone.
std::string sha256(const std::string& path)
{
    return test::runProcess({"sha256sum", path}).out.substr(0, 64);
}

// Loop devices still attached to the image.
std::string loopsOver(const std::string& path)
{
    // losetup prints one line per associated device and nothing when there is none, so callers
    // compare with an empty string or count lines.
    return test::runProcess({"losetup", "--associated", path}).out;
}

// Searches the mount points in order and returns the content of the first match. A file that is on
// none of them gives an empty string, just as an empty file would, so a file that must be present
// has to be compared with non-empty text.
std::string findFile(const std::vector<std::string>& mountPoints, const std::string& name)
{
    for (const auto& mp : mountPoints) {
        // With an error code, exists returns false for a folder that cannot be read instead of
        // throwing, and the search goes on to the next mount.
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
        // Both the option list and the flag get a comma on each side, so a flag matches only as a
        // whole option: "ro" is found in "ro,relatime" but not in "errors=remount-ro".
        for (const char* flag : {"ro", "nosuid", "nodev", "noexec"})
            if (("," + m.options + ",").find(std::string(",") + flag + ",") != std::string::npos)
                kept += (kept.empty() ? "" : ",") + std::string(flag);
        return kept;
    }
    // Not a possible flag list, so a lost mount fails the comparison with a text that says why.
    return "not mounted";
}

// Takes each fixture through attach, a write attempt, a record rebuilt from the device name, and
// detach.
TEST(MountedImageTest, AttachShowsTheFilesAndDetachLeavesNothingBehind)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    // GTEST_SKIP returns from the whole test, not just from this loop, so one missing tool is
    // enough to skip.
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
        // The variant is part of the image name, "gpt-.img" and "gpt-backup-only.img", so the two
        // rows do not share a fixture.
        std::string image =
            test::fixtureImage("make-gpt.sh", {row.variant}, std::string("gpt-") + row.variant + ".img");
        ASSERT_FALSE(image.empty()) << test::fixtureError(std::string("gpt-") + row.variant + ".img");
        std::string before = sha256(image);

        auto attached = MountedImage::attach(image, false);
        ASSERT_TRUE(attached.image) << row.name << ": " << attached.error.value_or("");
        const MountedImage& m = *attached.image;
        EXPECT_EQ(m.imagePath, image);
        EXPECT_EQ(m.id.size(), 36u);
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(m.device.rfind("/dev/loop", 0), 0u) << row.name;
        // Kernel partition nodes where the kernel makes them (some kernels
        // are built without partition tables), else one device each.
        platform::LoopDevice probe = platform::LoopDevice::adopt(m.device);
        // The two sources add up to one device per partition: 2 + 0 where the kernel made nodes, 0
        // + 2 where each partition got its own loop device.
        EXPECT_EQ(probe.partitionNodes().size() + m.partitionDevices.size(), 2u) << row.name;
        // The probe borrowed the device only to count its nodes. It lets go here because m still
        // describes the device, which must stay attached until the detach below.
        probe.disown();
        ASSERT_EQ(m.mountPoints.size(), 2u) << row.name;
        // Both mounts are searched, so the test does not depend on which partition was mounted
        // first.
        EXPECT_EQ(findFile(m.mountPoints, "hello.txt"), "hello from ntfs\n") << row.name;
        EXPECT_EQ(findFile(m.mountPoints, "note.txt"), "hello from ext4\n") << row.name;
        for (const auto& mp : m.mountPoints) {
            // Private folders, never named after a label in the image.
            EXPECT_EQ(fs::path(mp).filename().string().rfind("halvora-mount-", 0), 0u) << mp;
            EXPECT_EQ(mountOptions(mp), "ro,nosuid,nodev,noexec") << mp;
            // Root is not stopped by file permissions, so a negative descriptor shows that the
            // mount itself refuses writes.
            int fd = ::open((mp + "/new.txt").c_str(), O_CREAT | O_WRONLY, 0600);
            EXPECT_LT(fd, 0) << mp << " is writable";
            // Reached only when the expectation above has failed; an open file would keep the
            // mount busy during detach.
            if (fd >= 0)
                ::close(fd);
        }
        // The CLI detaches by device alone: the rebuilt record must hold the same.
        MountedImage rebuilt = MountedImage::forDevice(m.device);
        // Takes its list by value, so sorting leaves the two records as they were.
        auto sorted = [](std::vector<std::string> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(rebuilt.mountPoints), sorted(m.mountPoints)) << row.name;
        // Loop numbers are handed out in whatever order other users free them,
        // so the rebuilt list may name the same devices in another order.
        EXPECT_EQ(sorted(rebuilt.partitionDevices), sorted(m.partitionDevices)) << row.name;

        // The rebuilt record, not the attached one, does the work here, so the device name alone
        // must lead to both mounts and any partition devices. A nullopt means that there was no
        // error.
        EXPECT_EQ(MountedImage::detach(rebuilt, false), std::nullopt) << row.name;
        EXPECT_EQ(loopsOver(image), "") << row.name;
        for (const auto& mp : m.mountPoints)
            EXPECT_FALSE(fs::exists(mp)) << mp;
        // Looked up apart from the folders, because a missing folder says nothing about an entry
        // left in the mount table.
        for (const auto& entry : platform::currentMounts())
            for (const auto& mp : m.mountPoints)
                EXPECT_NE(entry.mountPoint, mp);
        // Equal hashes show that neither the write attempt nor the mounting itself, such as a
        // journal replay on the ext4 volume, changed the image.
        EXPECT_EQ(sha256(image), before) << row.name;
    }
}

// Counts line ends, so a last line without a newline would not be counted; losetup ends each
// device's line with one.
std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Having nothing to mount is no error: the attach succeeds with the whole image's device alone,
// and detach releases that one.
TEST(MountedImageTest, PartitionsWithoutAFileSystemTakeNoLoopDevice)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    for (const char* tool : {"losetup", "sgdisk"})
        if (!platform::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* name;
        // Kept as text because it is passed to the script as an argument and also becomes part of
        // the image name.
        const char* count;
        const char* variant;
    } rows[] = {
        // No protective MBR: the kernel makes no partition nodes, our finder
        // sees the entries, and none of them has a file system to mount.
        {"3 entries the kernel does not read", "3", "no-pmbr"},
        {"128 entries the kernel does not read", "128", "no-pmbr"},
        {"3 entries the kernel reads", "3", ""},
    };
    for (const auto& row : rows) {
        // Count and variant both go into the name, for instance "empty-128no-pmbr.img", so each
        // row has an image of its own.
        std::string name = std::string("empty-") + row.count + row.variant + ".img";
        std::string image = test::fixtureImage("make-many-partitions.sh", {row.count, "empty", row.variant}, name);
        ASSERT_FALSE(image.empty()) << test::fixtureError(name);
        auto attached = MountedImage::attach(image, false);
        ASSERT_TRUE(attached.image) << row.name << ": " << attached.error.value_or("");
        EXPECT_TRUE(attached.image->mountPoints.empty()) << row.name;
        EXPECT_TRUE(attached.image->partitionDevices.empty()) << row.name;
        // Partitions without a file system are passed over silently, unlike those that the mount
        // limit leaves out in the next test.
        EXPECT_TRUE(attached.notes.empty()) << row.name;
        EXPECT_EQ(lineCount(loopsOver(image)), 1u) << row.name << ": only the whole image\n" << loopsOver(image);
        EXPECT_EQ(MountedImage::detach(*attached.image, false), std::nullopt) << row.name;
        EXPECT_EQ(loopsOver(image), "") << row.name;
    }
}

// Twenty ext2 partitions meet a limit of sixteen: the first sixteen are mounted and the other four
// are named in a single note, in the language asked for.
TEST(MountedImageTest, AtMostSixteenFileSystemsAreMountedAndTheRestNamed)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    for (const char* tool : {"losetup", "sgdisk", "mke2fs"})
        if (!platform::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* name;
        const char* variant;
        bool german;
        const char* notePrefix;
        const char* ownDeviceName;  // how a left-out partition without a kernel node is named
    } rows[] = {
        {"kernel partition nodes where the kernel makes them", "", false,
         "At most 16 file systems are mounted at a time; not mounted: ", "partition at byte "},
        {"our own devices where the kernel reads no table", "no-pmbr", false,
         "At most 16 file systems are mounted at a time; not mounted: ", "partition at byte "},
        {"in German", "no-pmbr", true,
         "Höchstens 16 Dateisysteme werden auf einmal eingehängt; nicht eingehängt: ", "Partition ab Byte "},
    };
    for (const auto& row : rows) {
        std::string name = std::string("ext2-20") + row.variant + ".img";
        std::string image = test::fixtureImage("make-many-partitions.sh", {"20", "ext2", row.variant}, name);
        ASSERT_FALSE(image.empty()) << test::fixtureError(name);
        auto attached = MountedImage::attach(image, row.german);
        ASSERT_TRUE(attached.image) << row.name << ": " << attached.error.value_or("");
        const MountedImage& m = *attached.image;
        ASSERT_EQ(m.mountPoints.size(), kMaxMountedFileSystems) << row.name;
        for (int i = 1; i <= 16; ++i)
            EXPECT_EQ(findFile(m.mountPoints, "part-" + std::to_string(i) + ".txt"),
                      "partition " + std::to_string(i) + "\n")
                << row.name << ": the first sixteen in table order";
        // The first partition past the limit; findFile gives an empty string for a file that is on
        // none of the mounts.
        EXPECT_EQ(findFile(m.mountPoints, "part-17.txt"), "") << row.name;
        // Empty where the kernel made the nodes, else sixteen. Twenty would mean that the
        // partitions left out had taken devices too.
        EXPECT_TRUE(m.partitionDevices.empty() || m.partitionDevices.size() == kMaxMountedFileSystems)
            << row.name << ": a device only for what was mounted";
        // One line for the whole image and one per partition device: 1 with kernel nodes, 17
        // without.
        EXPECT_EQ(lineCount(loopsOver(image)), 1 + m.partitionDevices.size()) << row.name << "\n" << loopsOver(image);
        ASSERT_EQ(attached.notes.size(), 1u) << row.name;
        const std::string& note = attached.notes[0];
        EXPECT_TRUE(note.starts_with(row.notePrefix)) << note;
        // Some kernels make no partition nodes for a loop device; then every
        // row runs through devices of our own.
        const bool kernelNodes = m.partitionDevices.empty();
        // With kernel nodes a left-out partition is named like "/dev/loop0p17", otherwise by the
        // row's words followed by its byte offset.
        const std::string nameStart = kernelNodes ? m.device + "p" : row.ownDeviceName;
        std::size_t named = 0;
        // Each search restarts one character after the last hit. Twenty partitions less sixteen
        // mounted ones must leave four names.
        for (auto at = note.find(nameStart); at != std::string::npos; at = note.find(nameStart, at + 1))
            ++named;
        EXPECT_EQ(named, 4u) << note;
        // The seventeenth partition starts at sector 17 * 2048.
        const std::string seventeenth = kernelNodes ? m.device + "p17" : nameStart + std::to_string(17 * 2048 * 512);
        // 17 * 2048 * 512 is 17825792, so in English and without kernel nodes the note must hold
        // "partition at byte 17825792".
        EXPECT_NE(note.find(seventeenth), std::string::npos) << note;
        EXPECT_EQ(MountedImage::detach(MountedImage::forDevice(m.device), false), std::nullopt) << row.name;
        EXPECT_EQ(loopsOver(image), "") << row.name;
        for (const auto& mp : m.mountPoints)
            EXPECT_FALSE(fs::exists(mp)) << mp;
    }
}

// Whichever driver serves the image, it must give one mount point with the fixture's file on it,
// the same four flags, and an unchanged image after detach.
TEST(MountedImageTest, WholeImageFatAndExfatVolumesMount)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "needs root, loop devices and FUSE";
    std::vector<std::string> tools{"mount.exfat-fuse", "mkfs.vfat", "mkfs.exfat"};
    // fusefat is required only where the kernel lacks vfat, so a machine with vfat does not skip
    // for want of a tool it would not use.
    if (!platform::kernelMounts("vfat"))
        tools.push_back("fusefat");
    for (const auto& tool : tools)
        if (!platform::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    struct Row {
        const char* name;
        const char* script;
        std::vector<std::string> args;
        const char* file;  // a present file of the fixture
    } rows[] = {
        {"FAT16 through the kernel's vfat or fusefat", "make-fat.sh", {"16"}, "spacer.bin"},
        {"exFAT through exfat-fuse", "make-exfat.sh", {}, "plain.bin"},
    };
    for (const auto& row : rows) {
        // The FAT row gives "mount-make-fat.sh.img", the name that mountFatRoot uses with the same
        // script and argument, so a change to one must be made in the other.
        std::string name = std::string("mount-") + row.script + ".img";
        std::string image = test::fixtureImage(row.script, row.args, name);
        ASSERT_FALSE(image.empty()) << test::fixtureError(name);
        std::string before = sha256(image);
        auto attached = MountedImage::attach(image, false);
        ASSERT_TRUE(attached.image) << row.name << ": " << attached.error.value_or("");
        ASSERT_EQ(attached.image->mountPoints.size(), 1u) << row.name;
        // Refers into attached.image and stays valid after the detach, which is given a separate,
        // rebuilt record.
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

// The names in a mounted folder, as the desktop would list them.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields the end iterator, so the result is an
    // empty set and not an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// The type tells which driver serves a mount: "vfat" for the kernel's own, a name beginning with
// "fuse" for a FUSE program.
std::string mountType(const std::string& mountPoint)
{
    for (const auto& m : platform::currentMounts())
        if (m.mountPoint == mountPoint)
            return m.fsType;
    return "not mounted";
}

// Mounts make-fat.sh's FAT16 image (label VOL16) and gives the mount's type
// and the names of its root folder; detaches again.
struct FatRoot {
    std::string type;
    std::set<std::string> names;
    // Filled by mountOptions, so it holds at most the four flags that function looks for, in its
    // order.
    std::string options;
};

// The result goes out through a reference because gtest's fatal assertions need a function that
// returns void. If one of them fails before the fields are filled, the caller goes on with empty
// ones.
void mountFatRoot(FatRoot& out)
{
    std::string image = test::fixtureImage("make-fat.sh", {"16"}, "mount-make-fat.sh.img");
    ASSERT_FALSE(image.empty()) << test::fixtureError("mount-make-fat.sh.img");
    std::string before = sha256(image);
    auto attached = MountedImage::attach(image, false);
    ASSERT_TRUE(attached.image) << attached.error.value_or("");
    ASSERT_EQ(attached.image->mountPoints.size(), 1u);
    const std::string mp = attached.image->mountPoints[0];
    // All three are read while the image is still mounted; the callers look at them after the
    // detach.
    out = {mountType(mp), namesIn(mp), mountOptions(mp)};
    EXPECT_EQ(MountedImage::detach(*attached.image, false), std::nullopt);
    EXPECT_FALSE(fs::exists(mp));
    EXPECT_EQ(loopsOver(image), "");
    EXPECT_EQ(sha256(image), before);
}

// Needs no FUSE device node, as the kernel's own driver does the work. The next test takes the
// opposite condition, so at most one of the two runs on a given machine.
TEST(MountedImageTest, FatMountsThroughTheKernelsVfatWhereTheKernelHasIt)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    if (!platform::kernelMounts("vfat"))
        GTEST_SKIP() << "this kernel has no vfat (not in /proc/filesystems, no module): FAT goes through fusefat here";
    if (!platform::haveProgram("mkfs.vfat") || !platform::haveProgram("mcopy"))
        GTEST_SKIP() << "mkfs.vfat and mtools are not installed";
    FatRoot root;
    mountFatRoot(root);
    EXPECT_EQ(root.type, "vfat");
    EXPECT_EQ(root.options, "ro,nosuid,nodev,noexec");
    EXPECT_EQ(root.names.count("VOL16"), 0u) << "the volume label is no file";
    EXPECT_EQ(root.names.count("spacer.bin"), 1u) << "a short name in the case its flags give";
    EXPECT_EQ(root.names.count("Ünïcödé näme.txt"), 1u) << "a long name in UTF-8";
}

TEST(MountedImageTest, FatMountsThroughFusefatWhereTheKernelLacksVfat)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "needs root, loop devices and FUSE";
    if (platform::kernelMounts("vfat"))
        GTEST_SKIP() << "this kernel has vfat: FAT goes through the kernel here";
    for (const char* tool : {"fusefat", "mkfs.vfat", "mcopy"})
        if (!platform::haveProgram(tool))
            GTEST_SKIP() << tool << " is not installed";
    FatRoot root;
    mountFatRoot(root);
    EXPECT_TRUE(root.type.starts_with("fuse")) << root.type;
    EXPECT_EQ(root.options, "ro,nosuid,nodev,noexec");
    // Accepts the short name in either case. Each count is 0 or 1, so a sum of 1 also rules out
    // both spellings at once.
    EXPECT_TRUE(root.names.count("spacer.bin") + root.names.count("SPACER.BIN") == 1) << "the file is there";
}

// Goes through the edges of attach and detach: a blank image, a device that does not exist, a
// missing file, and a missing file whose name is not UTF-8.
TEST(MountedImageTest, AnImageWithoutAFileSystemAttachesWithNoMountPoints)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "needs root and loop devices";
    test::TempDir dir;
    // 1 MiB of zeros holds neither a partition table nor a file system, yet it can be attached.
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
    // value_or turns an absent error into an empty string, so that case fails the comparison
    // instead of reading an empty optional.
    EXPECT_EQ(garbled.error.value_or(""), "The image could not be mounted.");
}

// With no words from the tool, the error has to be the fixed sentence in the chosen language, and
// the loop device taken for the attempt must be released again.
TEST(MountedImageTest, AMountToolThatFailsWithoutWordsGivesTheFixedText)
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "needs root, loop devices and FUSE";
    if (platform::kernelMounts("vfat"))
        GTEST_SKIP() << "this kernel has vfat, which names why it refuses a volume: no silent FAT mount tool here";
    if (!platform::haveProgram("fusefat"))
        GTEST_SKIP() << "fusefat is not installed";
    // A FAT16 boot sector with every field 0: fusefat dies of it on a
    // division by zero and says nothing.
    std::string bytes(1024 * 1024, '\0');
    // The signature 0x55 0xAA at 510 and the padded type text at 54 mark the sector as FAT16,
    // while the sector size, the cluster size and the other fields stay 0.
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
