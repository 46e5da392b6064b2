/*
 * Turns lsblk's JSON into a list of whole disks with their partitions plus a property record per
 * disk, and checks what unmounting a drive reports. Recorded answers from the source tree give
 * exact expected trees, while a few tests run the real lsblk and skip themselves when it cannot be
 * started. The unmount tests look at the order of volumes, at refused device names and at the
 * messages returned as plain text; on real drives they pick one with nothing mounted, so the
 * machine running them keeps its mounts.
 */
#include "platform/DiskTree.h"
#include "platform/DiskUnmount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace halvora::platform {
namespace {

using nlohmann::json;

// HALVORA_SOURCE_DIR must be a string literal set by the build; the recordings are read from the
// source tree, so the test does not depend on its working directory.
std::string recorded(const std::string& name)
{
    return test::readFile(std::string(HALVORA_SOURCE_DIR) + "/tests/platform/lsblk/" + name);
}

TEST(DiskTree, LaptopAnswerKeepsWholeDisksWithTheirPartitions)
{
    DiskTree tree = parseLsblk(recorded("laptop.json"));
    json expected = json::parse(R"({"AllDisksAndPartitions": [
      {"DeviceIdentifier": "sda", "Size": 2000398934016, "Partitions": [
        {"DeviceIdentifier": "sda1", "Size": 2000397795328, "Content": "ntfs", "VolumeName": "Backup"}]},
      {"DeviceIdentifier": "sdb", "Size": 31004295168, "Partitions": [
        {"DeviceIdentifier": "sdb1", "Size": 31003246592, "Content": "vfat", "VolumeName": "",
         "MountPoint": "/media/anna/STICK"}]},
      {"DeviceIdentifier": "nvme0n1", "Size": 1024209543168, "Partitions": [
        {"DeviceIdentifier": "nvme0n1p1", "Size": 536870912, "Content": "vfat", "VolumeName": "EFI",
         "MountPoint": "/boot/efi"},
        {"DeviceIdentifier": "nvme0n1p2", "Size": 1023670386688, "Content": "crypto_LUKS", "MountPoint": "/"},
        {"DeviceIdentifier": "nvme0n1p3", "Size": 1048576}]}
    ]})");
    // The JSON comparison ignores the order of keys but not that of array elements, so disks and
    // partitions must keep their order. A missing key also differs from an empty one: sdb1 has
    // VolumeName "", nvme0n1p2 has none.
    EXPECT_EQ(tree.list, expected) << tree.list.dump(2);

    // The count comes first because operator[] would add a missing disk to the map instead of
    // reporting it.
    ASSERT_EQ(tree.info.size(), 3u);
    EXPECT_EQ(tree.info["sda"], json::parse(R"({"MediaName": "WDC WD20EZAZ-00L9GB0", "BusProtocol": "SATA",
                                                 "SolidState": false, "Internal": true})"));
    // No model: no name; a hot-plugged USB stick is external.
    EXPECT_EQ(tree.info["sdb"], json::parse(R"({"BusProtocol": "USB", "SolidState": true, "Internal": false})"));
    EXPECT_EQ(tree.info["nvme0n1"], json::parse(R"({"MediaName": "Samsung SSD 980 PRO 1TB", "BusProtocol": "NVMe",
                                                     "SolidState": true, "Internal": true})"));
}

TEST(DiskTree, VirtualMachineAnswerDropsZramAndKeepsTheDisksOwnMount)
{
    DiskTree tree = parseLsblk(recorded("virtual.json"));
    // A disk without partitions still carries an empty Partitions array, so readers can loop over
    // it without asking whether the key exists.
    json expected = json::parse(R"({"AllDisksAndPartitions": [
      {"DeviceIdentifier": "vda", "Size": 274877906944, "MountPoint": "/", "Partitions": []}]})");
    EXPECT_EQ(tree.list, expected) << tree.list.dump(2);
    // No transport known: no bus; rotational: an HDD.
    EXPECT_EQ(tree.info["vda"], json::parse(R"({"SolidState": false, "Internal": true})"));
}

TEST(DiskTree, AFileSystemStackedStraightOnTheDiskIsTheDisksMount)
{
    // LUKS on the whole disk, no partition table: the mount of the opened
    // volume is the disk's; a partition's mount stays the partition's.
    DiskTree tree = parseLsblk(R"({"blockdevices": [
      {"name": "sdc", "size": 1000, "type": "disk", "mountpoints": [null],
       "children": [{"name": "luks-1", "size": 990, "type": "crypt", "mountpoints": ["/mnt/safe"]}]},
      {"name": "sdd", "size": 2000, "type": "disk", "mountpoints": [null],
       "children": [{"name": "sdd1", "size": 1990, "type": "part", "mountpoints": ["/media/x"]}]}]})");
    const json& disks = tree.list["AllDisksAndPartitions"];
    // An assertion rather than an expectation, since the lines below index both elements.
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0]["MountPoint"], "/mnt/safe");
    EXPECT_TRUE(disks[0]["Partitions"].empty());
    // Absence is asked with contains(): disks is const, and reading a missing key from a const
    // nlohmann value is undefined.
    EXPECT_FALSE(disks[1].contains("MountPoint"));
    EXPECT_EQ(disks[1]["Partitions"][0]["MountPoint"], "/media/x");
}

TEST(DiskTree, OlderLsblkWritesNumbersAndFlagsAsStrings)
{
    DiskTree tree = parseLsblk(recorded("old-lsblk.json"));
    const json& disk = tree.list["AllDisksAndPartitions"][0];
    // A JSON string never equals a number, so this holds only if the quoted size was converted.
    // The value exceeds 32 bits, so a narrower integer would lose part of it.
    EXPECT_EQ(disk["Size"], 500107862016u);
    EXPECT_EQ(disk["Partitions"][0]["Size"], 500106813440u);
    EXPECT_EQ(disk["Partitions"][0]["MountPoint"], "/srv/data");
    EXPECT_EQ(tree.info["sdc"], json::parse(R"({"MediaName": "ST500LM012 HN-M5", "BusProtocol": "SATA",
                                                 "SolidState": false, "Internal": true})"));
}

TEST(DiskTree, UnusableAnswersGiveNoList)
{
    // The cases go from no JSON at all, through a wrong top-level type, to a blockdevices value
    // that is no array and one that is missing. An exception escaping from the parser would fail
    // the test too; the agreed answer is a null list, which differs from a list with no disks.
    const char* cases[] = {"", "not json", "[]", R"({"blockdevices": 3})", R"({"other": []})"};
    for (const char* answer : cases) {
        DiskTree tree = parseLsblk(answer);
        EXPECT_TRUE(tree.list.is_null()) << answer;
        EXPECT_TRUE(tree.info.empty()) << answer;
    }
}

TEST(DiskTree, RealLsblkAnswerParses)
{
    auto answer = runLsblk();
    if (!answer)
        GTEST_SKIP() << "lsblk cannot be started here";
    DiskTree tree = parseLsblk(*answer);
    ASSERT_TRUE(tree.list.is_object());
    // Real hardware varies, so only rules that hold on any machine are checked: memory-backed and
    // loop devices are left out, and each listed disk has its property record.
    for (const auto& disk : tree.list["AllDisksAndPartitions"]) {
        std::string id = disk["DeviceIdentifier"];
        EXPECT_FALSE(id.starts_with("zram") || id.starts_with("loop") || id.starts_with("ram")) << id;
        EXPECT_TRUE(tree.info.count(id)) << id;
    }
}

TEST(DiskUnmount, MountedVolumesAreListedDeepestFirst)
{
    // A device mounted in two places yields two entries, as luks-1f2e does. Both stand before
    // /dev/sdb1, because a volume that rests on another has to be released before the one beneath
    // it.
    auto volumes = mountedVolumes(recorded("unmount-sdb.json"));
    std::vector<MountedVolume> expected{
        {"/dev/mapper/luks-1f2e", "/media/anna/secret"},
        {"/dev/mapper/luks-1f2e", "/mnt/bind"},
        {"/dev/sdb1", "/media/anna/STICK"},
    };
    EXPECT_EQ(volumes, expected);
    EXPECT_TRUE(mountedVolumes("garbage").empty());
}

TEST(DiskUnmount, OnlyPlainDeviceNamesAreAccepted)
{
    // A name with a slash or a space is refused, and so is an empty one. This keeps an id from
    // pointing outside the device folder: "../sda" would otherwise climb out of it.
    struct Row {
        const char* id;
        bool plain;
    } rows[] = {{"sdb", true},     {"nvme0n1", true},        {"dm-0", true},  {"", false},
                {"../sda", false}, {"sdb/../../etc", false}, {"sd b", false}, {"-rf", true}};
    for (const auto& row : rows)
        EXPECT_EQ(isPlainDeviceName(row.id), row.plain) << row.id;
    // The refusal comes back as the returned text and repeats the name; with the language argument
    // left out, the text is English.
    EXPECT_EQ(unmountDisk("../etc"), "Not a drive name: ../etc");
}

TEST(DiskUnmount, AToolThatCannotStartIsNamedInTheWindowsLanguage)
{
    // No lsblk on an empty PATH: the answer is our own words, in both languages.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    test::TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    // PATH belongs to the whole process, so both answers are collected while it points at the
    // empty folder and compared after it is restored. Later tests need the old value to find
    // lsblk.
    const std::string english = unmountDisk("sdb", false);
    const std::string german = unmountDisk("sdb", true);
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(english, "lsblk not executable");
    EXPECT_EQ(german, "lsblk nicht ausführbar");
}

TEST(DiskUnmount, ADriveWithNothingMountedSaysSo)
{
    auto answer = runLsblk();
    if (!answer)
        GTEST_SKIP() << "lsblk cannot be started here";
    DiskTree tree = parseLsblk(*answer);
    for (const auto& disk : tree.list["AllDisksAndPartitions"]) {
        // A file system can sit on the disk itself or on a partition, so both places are examined
        // before the drive counts as unmounted.
        bool anyMounted = disk.contains("MountPoint");
        for (const auto& part : disk["Partitions"])
            anyMounted = anyMounted || part.contains("MountPoint");
        if (anyMounted)
            continue;
        std::string id = disk["DeviceIdentifier"];
        // One idle drive is enough, and the test ends after it. Drives with a mount were skipped
        // above, so this call has nothing to unmount.
        EXPECT_EQ(unmountDisk(id), "No volume of " + id + " is mounted.");
        return;
    }
    // Also reached when lsblk lists no disks, since the loop then has nothing to visit.
    GTEST_SKIP() << "every drive here has a mounted file system";
}

}  // namespace
}  // namespace halvora::platform
