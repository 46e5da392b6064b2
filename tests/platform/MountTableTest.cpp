/*
 * Checks the parsers for the kernel's mountinfo text and for the sentences udisksctl prints. Both
 * work on plain strings, so no mount or loop device is needed. A line or an answer that does not
 * fit yields no entry or no value instead of a partial one.
 */
#include "platform/MountTable.h"
#include "platform/Udisks.h"

#include <gtest/gtest.h>

namespace halvora::platform {
namespace {

TEST(MountTableTest, ParsesMountInfoWithEscapesAndOptionalFields)
{
    // The number of optional fields before the lone "-" varies: none in the first line, two in the
    // second. "\040" is the octal escape for a blank. The last line ends after the type, without a
    // source, and is dropped like the garbage line.
    const char* text =
        "46 28 0:41 / /tmp/halvora-mount-abc ro,nosuid,nodev,noexec,relatime - fuse /dev/loop0 ro,user_id=0\n"
        "47 28 7:1 / /media/u/My\\040Disk ro,relatime shared:12 master:3 - fuseblk /dev/loop1p2 ro\n"
        "garbage line\n"
        "48 28 7:2 / /x rw - ext4\n";
    auto mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/tmp/halvora-mount-abc");
    EXPECT_EQ(mounts[0].source, "/dev/loop0");
    EXPECT_EQ(mounts[0].fsType, "fuse");
    EXPECT_EQ(mounts[0].options, "ro,nosuid,nodev,noexec,relatime");
    EXPECT_EQ(mounts[1].mountPoint, "/media/u/My Disk");
    EXPECT_EQ(mounts[1].source, "/dev/loop1p2");
}

TEST(MountTableTest, ReadsTheUdisksAnswers)
{
    struct Row {
        const char* name;
        const char* answer;
        std::optional<std::string> loop;
        std::optional<std::string> mount;
    } rows[] = {
        {"loop-setup", "Mapped file /home/u/a b.img as /dev/loop7.\n", "/dev/loop7", std::nullopt},
        {"mount", "Mounted /dev/loop7p1 at /media/u/DATA\n", std::nullopt, "/media/u/DATA"},
        {"mount, older wording", "Mounted /dev/loop7p1 at /media/u/DATA.\n", std::nullopt, "/media/u/DATA"},
        {"error text", "Error setting up loop device: not authorized\n", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
    };
    // Every answer goes through both parsers, so a loop-setup sentence must also give no mount
    // point, and the reverse.
    for (const auto& row : rows) {
        EXPECT_EQ(parseUdisksLoopSetup(row.answer), row.loop) << row.name;
        EXPECT_EQ(parseUdisksMount(row.answer), row.mount) << row.name;
    }
}

}  // namespace
}  // namespace halvora::platform
