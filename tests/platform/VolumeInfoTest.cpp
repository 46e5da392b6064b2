/*
 * Checks how a path or device number is turned into a file system name, its free bytes and the
 * physical drives under it. The first tests feed fixed text and a made-up sysfs tree to the
 * lookups, so their results don't depend on the machine. The later ones ask the running system,
 * first about a temporary folder, then about an image attached to a loop device and mounted.
 * LoopMount builds that mount in SetUp and takes it down in TearDown, and FatLoopMount changes
 * just the mkfs command that SetUp runs.
 */
#include "platform/DiskUnmount.h"
#include "platform/VolumeInfo.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace halvora::platform {
namespace {

namespace fs = std::filesystem;

// In each line the third field is major:minor, and the type and source follow the lone dash. The
// number of optional fields before the dash varies: none on the first 8:17 line, two on the
// second. A parser therefore has to look for the dash instead of counting fields.
const char* kMountinfo =
    "22 1 253:1 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw\n"
    "25 22 259:1 / /boot/efi rw,relatime shared:2 - vfat /dev/nvme0n1p1 rw,fmask=0077\n"
    "40 22 0:35 / /tmp rw,nosuid shared:20 - tmpfs tmpfs rw\n"
    "41 22 0:44 /@home /home rw,relatime shared:21 - btrfs /dev/sda2 rw,subvol=/@home\n"
    "52 22 8:17 / /media/anna/My\\040Stick rw,relatime - exfat /dev/sdb1 rw\n"
    "53 22 8:17 / /mnt/again rw,relatime shared:30 master:1 - exfat /dev/sdb1 rw\n"
    "60 22 0:50 / /mnt/short rw - fuse\n";

TEST(VolumeInfo, FindMountReadsTypeAndSourceOfTheDevice)
{
    // A row without a mount is nullopt. 0:50 is in the table, but its line ends after the type, so
    // with no source it counts as not found, just like 8:1, which has no line.
    struct Row {
        const char* name;
        unsigned major, minor;
        std::optional<VolumeMount> expected;
    } rows[] = {
        {"device-mapper root", 253, 1, VolumeMount{"ext4", "/dev/mapper/vg-root"}},
        {"FAT", 259, 1, VolumeMount{"vfat", "/dev/nvme0n1p1"}},
        {"tmpfs", 0, 35, VolumeMount{"tmpfs", "tmpfs"}},
        {"btrfs anonymous device", 0, 44, VolumeMount{"btrfs", "/dev/sda2"}},
        {"optional fields, last mount wins", 8, 17, VolumeMount{"exfat", "/dev/sdb1"}},
        {"truncated line", 0, 50, std::nullopt},
        {"unknown device", 8, 1, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(findMount(kMountinfo, row.major, row.minor), row.expected) << row.name;
}

TEST(VolumeInfo, SparseFileSystems)
{
    for (const char* yes : {"ext4", "xfs", "btrfs", "f2fs", "tmpfs", "ext3"})
        EXPECT_TRUE(keepsSparseFiles(yes)) << yes;
    // Names are compared with their case, so "EXT4" isn't taken for "ext4".
    for (const char* no : {"msdos", "exfat", "ntfs3", "fuseblk", "hfsplus", "", "EXT4"})
        EXPECT_FALSE(keepsSparseFiles(no)) << no;
}

TEST(VolumeInfo, FileSystemsThatKeepFileModes)
{
    // "fusebox" keeps modes although "fuse", "fuseblk" and "fuse.fusefat" below don't, so a bare
    // test for the prefix "fuse" would be wrong.
    for (const char* yes : {"ext4", "xfs", "btrfs", "tmpfs", "hfsplus", "fusebox"})
        EXPECT_TRUE(keepsFileModes(yes)) << yes;
    for (const char* no : {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "fuse", "fuse.fusefat"})
        EXPECT_FALSE(keepsFileModes(no)) << no;
}

// A small sysfs tree: sda with two partitions, a LUKS mapping on sda2 and an
// LVM volume on it, an md mirror over sdb1 and sdc1.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir("devices/pci/ata1/block/sda");
        dir("devices/pci/ata1/block/sda/sda1");
        // The kernel puts a file called partition into a partition's folder and not into a whole
        // disk's. It tells sda1 from sda, whose folder is the parent.
        file("devices/pci/ata1/block/sda/sda1/partition");
        dir("devices/pci/ata1/block/sda/sda2");
        file("devices/pci/ata1/block/sda/sda2/partition");
        dir("devices/virtual/block/dm-0/slaves");
        // A relative link is resolved from the folder it lies in. From dm-0/slaves four steps up
        // reach devices, and pci/ata1/block/sda/sda2 goes down from there.
        link("devices/virtual/block/dm-0/slaves/sda2", "../../../../pci/ata1/block/sda/sda2");
        dir("devices/virtual/block/dm-1/slaves");
        // Here two steps up from dm-1/slaves reach the block folder that holds dm-0, so dm-1 rests
        // on another mapping and the search has to go down twice.
        link("devices/virtual/block/dm-1/slaves/dm-0", "../../dm-0");
        dir("devices/pci/ata2/block/sdb/sdb1");
        file("devices/pci/ata2/block/sdb/sdb1/partition");
        dir("devices/pci/ata3/block/sdc/sdc1");
        file("devices/pci/ata3/block/sdc/sdc1/partition");
        dir("devices/virtual/block/md0/slaves");
        link("devices/virtual/block/md0/slaves/sdb1", "../../../../pci/ata2/block/sdb/sdb1");
        link("devices/virtual/block/md0/slaves/sdc1", "../../../../pci/ata3/block/sdc/sdc1");
        // Both folders must exist before the loop below puts its links into them.
        dir("class/block");
        dir("dev/block");
        struct {
            const char* name;
            const char* target;
            const char* number;
        } nodes[] = {
            {"sda", "devices/pci/ata1/block/sda", "8:0"},        {"sda1", "devices/pci/ata1/block/sda/sda1", "8:1"},
            {"sda2", "devices/pci/ata1/block/sda/sda2", "8:2"},  {"dm-0", "devices/virtual/block/dm-0", "253:0"},
            {"dm-1", "devices/virtual/block/dm-1", "253:1"},     {"sdb1", "devices/pci/ata2/block/sdb/sdb1", "8:17"},
            {"sdc1", "devices/pci/ata3/block/sdc/sdc1", "8:33"}, {"md0", "devices/virtual/block/md0", "9:0"},
        };
        // Each device gets two links to one folder, by name and by major:minor, as in the real
        // sysfs.
        for (const auto& n : nodes) {
            link(std::string("class/block/") + n.name, std::string("../../") + n.target);
            link(std::string("dev/block/") + n.number, std::string("../../") + n.target);
        }
    }
    void dir(const std::string& p) { fs::create_directories(m_root / p); }
    void file(const std::string& p) { std::ofstream(m_root / p) << "1\n"; }
    void link(const std::string& p, const std::string& target) { fs::create_directory_symlink(target, m_root / p); }
    std::vector<std::string> disks(unsigned major, unsigned minor)
    {
        // The tree's root is passed in, so the lookup reads this tree and not the machine's /sys.
        return wholeDisksOf(m_root.path().string(), major, minor);
    }

    test::TempDir m_root;
};

TEST_F(FakeSysfs, EveryStackLeadsToItsPhysicalDrives)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(disks(8, 0), List{"sda"});
    EXPECT_EQ(disks(8, 1), List{"sda"});
    EXPECT_EQ(disks(253, 0), List{"sda"}) << "LUKS on a partition";
    // 253:1 is dm-1, whose slave is dm-0, whose slave is sda2, a partition of sda.
    EXPECT_EQ(disks(253, 1), List{"sda"}) << "LVM on LUKS";
    // A mirror has two slaves, so the result is a list, here in the order of the names.
    EXPECT_EQ(disks(9, 0), (List{"sdb", "sdc"})) << "md mirror";
    EXPECT_EQ(disks(7, 0), List{}) << "no such device";
}

TEST(VolumeInfo, FreeBytesAndNameOfTheTemporaryFolder)
{
    test::TempDir dir;
    auto free = freeBytes(dir.path().string());
    // An assertion that ends the test, because the next line reads the optional's value.
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(fileSystemName(dir.path().string()).empty());
    EXPECT_FALSE(freeBytes("/no/such/folder").has_value());
    EXPECT_EQ(fileSystemName("/no/such/folder"), "");
}

// Inside a chroot or a container no mount entry may cover the path: the
// name then comes from the file system itself, the same as the table's
// wherever the magic number tells the file system apart.
TEST(VolumeInfo, WithoutAMountEntryTheFileSystemNamesItself)
{
    test::TempDir dir;
    const std::string byTable = fileSystemName(dir.path().string());
    for (const char* table : {"", kMountinfo}) {
        SCOPED_TRACE(*table ? "a table of other mounts" : "an empty table");
        std::string byMagic = fileSystemNameIn(table, dir.path().string());
        // ext2, ext3 and ext4 share one magic number, so without a mount entry an ext2 folder is
        // reported as "ext4" too.
        if (byTable == "ext2" || byTable == "ext3" || byTable == "ext4")
            EXPECT_EQ(byMagic, "ext4");
        else if (byTable == "xfs" || byTable == "btrfs" || byTable == "tmpfs" || byTable == "overlay")
            EXPECT_EQ(byMagic, byTable);
        else
            EXPECT_FALSE(byMagic.empty()) << "the temporary folder's file system (" << byTable << ") has no name";
        EXPECT_EQ(fileSystemNameIn(table, "/no/such/folder"), "");
    }
}

// A real loop device with an ext4 file system mounted on it.
class LoopMount : public ::testing::Test {
protected:
    // Each resource is recorded in a member as soon as it exists, because TearDown runs after a
    // skip or a failed assertion here as well and releases what the members name.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for losetup and mount";
        if (!test::haveProgram("losetup") || !test::haveProgram(m_mkfs.front()))
            GTEST_SKIP() << "losetup or " << m_mkfs.front() << " missing";
        std::string image = (m_dir / "disk.img").string();
        ASSERT_EQ(test::runProcess({"truncate", "-s", "64M", image}).exitCode, 0);
        std::vector<std::string> mkfs = m_mkfs;
        mkfs.push_back(image);
        ASSERT_EQ(test::runProcess(mkfs).exitCode, 0);
        auto attach = test::runProcess({"losetup", "--find", "--show", image});
        if (attach.exitCode != 0)
            GTEST_SKIP() << "no loop device: " << attach.err;
        // losetup prints the device's path and a line break, which would otherwise become part of
        // the name.
        m_loop = attach.out.substr(0, attach.out.find('\n'));
        m_mount = m_dir / "mnt";
        fs::create_directory(m_mount);
        auto mount = test::runProcess({"mount", m_loop, m_mount.string()});
        if (mount.exitCode != 0)
            GTEST_SKIP() << "cannot mount: " << mount.err;
    }
    void TearDown() override
    {
        // Unmounting comes first, since the file system still uses the loop device. Both steps run
        // before m_dir is destroyed, so its clean-up doesn't reach into a mounted folder.
        if (!m_mount.empty())
            test::runProcess({"umount", m_mount.string()});
        if (!m_loop.empty())
            test::runProcess({"losetup", "-d", m_loop});
    }

    // The first word is the program SetUp looks for, and the image's path is appended to a copy.
    // For mkfs.ext4, -F allows a plain file as the target.
    std::vector<std::string> m_mkfs{"mkfs.ext4", "-q", "-F"};
    test::TempDir m_dir;
    std::string m_loop;
    fs::path m_mount;
};

class FatLoopMount : public LoopMount {
protected:
    // The constructor runs before SetUp, so the new command is in place when the image is
    // formatted. For mkfs.vfat, -F takes the FAT width.
    FatLoopMount() { m_mkfs = {"mkfs.vfat", "-F", "32"}; }
};

TEST_F(LoopMount, MountedFolderLeadsToItsDeviceAndUnmounts)
{
    // Drives are named without /dev/, so /dev/loop0 is expected as loop0. A loop device counts as
    // a whole disk itself.
    const std::string name = fs::path(m_loop).filename().string();
    EXPECT_EQ(wholeDisksOfPath(m_mount.string()), std::vector<std::string>{name});
    EXPECT_EQ(wholeDisksOfDevice(m_loop), std::vector<std::string>{name});
    EXPECT_EQ(fileSystemName(m_mount.string()), "ext4");
    EXPECT_EQ(fileSystemNameIn(kMountinfo, m_mount.string()), "ext4") << "a mount table without the loop's entry";

    EXPECT_EQ(unmountDisk(name), "Unmounted " + m_loop + " from " + m_mount.string() + ".");
    EXPECT_EQ(unmountDisk(name), "No volume of " + name + " is mounted.");
    // The volume is unmounted already; with an empty path TearDown leaves out umount and still
    // detaches the loop device.
    m_mount.clear();
}

// FAT keeps its name without a mount entry too: the FAT32 refusal and the
// no-sparse rules depend on it.
TEST_F(FatLoopMount, FatIsNamedWithAndWithoutItsMountEntry)
{
    // The mount table says vfat, yet the name given is "msdos", the same as the one found without
    // an entry.
    EXPECT_EQ(fileSystemName(m_mount.string()), "msdos");
    EXPECT_EQ(fileSystemNameIn(kMountinfo, m_mount.string()), "msdos");
    EXPECT_EQ(fileSystemNameIn("", m_mount.string()), "msdos");
}

}  // namespace
}  // namespace halvora::platform
