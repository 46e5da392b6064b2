/*
 * Turns recorded lsblk output, or a disk tree built by hand, into the rows of a drive list and
 * compares their fields. Recordings go through listSourcesFrom() as text, while sourcesFromTree()
 * takes a tree directly and so reaches cases like a missing id or a negative size. In the lists a
 * drive comes first and its partitions follow, each partition pointing to its drive through
 * wholeID.
 */
#include "support/TempDir.h"
#include "ui/DriveList.h"

#include <gtest/gtest.h>

namespace halvora::ui {
namespace {

std::string recorded(const std::string& name)
{
    return test::readFile(std::string(HALVORA_SOURCE_DIR) + "/tests/platform/lsblk/" + name);
}

void expectRows(const std::vector<SourceItem>& rows, const std::vector<SourceItem>& expected)
{
    // Leaves only this function when the lengths differ, which keeps the indexing below in range;
    // the calling test goes on.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id.toStdString());
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].wholeID, expected[i].wholeID);
        EXPECT_EQ(rows[i].title.toStdString(), expected[i].title.toStdString());
        EXPECT_EQ(rows[i].detail.toStdString(), expected[i].detail.toStdString());
        EXPECT_EQ(rows[i].size, expected[i].size);
        EXPECT_EQ(rows[i].isWhole, expected[i].isWhole);
        EXPECT_EQ(rows[i].mounted, expected[i].mounted);
    }
}

TEST(DriveList, LaptopDrivesWithTheirPartitionsInSystemOrder)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // A partition's title starts with four spaces, which indent it under its drive. Sizes are
    // shown in decimal units: 536870912 bytes read 536.9 MB.
    expectRows(
        listSourcesFrom(recorded("laptop.json"), false),
        {
            {"sda", "sda", "WDC WD20EZAZ-00L9GB0" + dot + "sda",
             "Whole drive, SATA" + dot + "HDD" + dot + "internal" + dot + "2 TB", 2000398934016, true, false},
            {"sda1", "sda", "    Backup" + dot + "sda1", "Partition, ntfs" + dot + "2 TB", 2000397795328, false, false},
            // No model: titled by its id; an empty label gives the id, not the content.
            {"sdb", "sdb", "sdb", "Whole drive, USB" + dot + "SSD" + dot + "external" + dot + "31 GB", 31004295168,
             true, true},
            {"sdb1", "sdb", "    sdb1", "Partition, vfat" + dot + "31 GB", 31003246592, false, true},
            {"nvme0n1", "nvme0n1", "Samsung SSD 980 PRO 1TB" + dot + "nvme0n1",
             "Whole drive, NVMe" + dot + "SSD" + dot + "internal" + dot + "1.02 TB", 1024209543168, true, true},
            {"nvme0n1p1", "nvme0n1", "    EFI" + dot + "nvme0n1p1", "Partition, vfat" + dot + "536.9 MB", 536870912,
             false, true},
            // Mounted through LUKS and LVM; no label: the content is the label.
            {"nvme0n1p2", "nvme0n1", "    crypto_LUKS" + dot + "nvme0n1p2", "Partition, crypto_LUKS" + dot + "1.02 TB",
             1023670386688, false, true},
            // Neither label nor content.
            {"nvme0n1p3", "nvme0n1", "    nvme0n1p3", "Partition, " + dot + "1 MB", 1048576, false, false},
        });
}

TEST(DriveList, GermanWordsAndAWholeDiskFileSystemCountsAsMounted)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    // zram is left out. The root file system sits on the whole disk without
    // partitions: the disk is mounted, and without a model its name shows once.
    expectRows(
        listSourcesFrom(recorded("virtual.json"), true),
        {{"vda", "vda", "vda", "Ganzes Laufwerk, HDD" + dot + "intern" + dot + "274,88 GB", 274877906944, true, true}});
}

TEST(DriveList, NoLsblkOrNonsenseGivesAnEmptyList)
{
    // Three ways to have no drives: no output at all, JSON that breaks off, and a valid but empty
    // list.
    EXPECT_TRUE(listSourcesFrom(std::nullopt, false).empty());
    EXPECT_TRUE(listSourcesFrom(std::string("{"), false).empty());
    EXPECT_TRUE(listSourcesFrom(std::string(R"({"blockdevices": []})"), false).empty());
}

TEST(DriveList, AMissingInfoLeavesOnlyTheSize)
{
    // Only the list is filled, so kind, bus and model are unknown and the detail is left with the
    // size.
    platform::DiskTree tree;
    // Of the five entries two have no DeviceIdentifier, a disk and a partition of sdy, so three
    // rows remain: sdx, sdy and sdy1.
    tree.list = nlohmann::json::parse(R"({"AllDisksAndPartitions": [
        {"DeviceIdentifier": "sdx", "Size": -5},
        {"Size": 100},
        {"DeviceIdentifier": "sdy", "Size": 1000, "Partitions": [{"Size": 3}, {"DeviceIdentifier": "sdy1", "MountPoint": "/m"}]}]})");
    auto rows = sourcesFromTree(tree, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, QStringLiteral("sdx")) << "no name twice";
    EXPECT_EQ(rows[0].detail, QStringLiteral("Whole drive, Zero KB"));
    EXPECT_EQ(rows[0].size, 0u) << "a negative size counts as 0";
    EXPECT_EQ(rows[1].id, QStringLiteral("sdy"));
    // sdy has no mount point of its own; it counts as mounted through sdy1.
    EXPECT_TRUE(rows[1].mounted);
    EXPECT_EQ(rows[2].id, QStringLiteral("sdy1")) << "a partition without id is skipped";
    // sdy1 gives no Size, which counts as 0 too.
    EXPECT_EQ(rows[2].size, 0u);
}

}  // namespace
}  // namespace halvora::ui
