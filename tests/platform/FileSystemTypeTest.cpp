/*
 * Checks two text searches: one through text in the layout of /proc/filesystems, one through text
 * in the layout of modules.dep. The first answers what the kernel has registered at the moment,
 * the second what it could still load as a module. Both tests feed fixed strings through a table
 * of rows, so the result does not depend on the machine that runs them. In both, a name counts
 * only when it matches as a whole.
 */
#include "platform/FileSystemType.h"

#include <gtest/gtest.h>

namespace halvora::platform {
namespace {

// As a Debian 12 kernel gives it before any FAT volume was mounted, and
// after the first one loaded vfat.
const char* kBeforeFat = "nodev\tsysfs\nnodev\ttmpfs\n\text3\n\text2\n\text4\nnodev\tfuse\n\tfuseblk\n\txfs\n";
// "vfat" is missing from the text above and listed here, so the same question has to turn from
// false to true.
const char* kAfterFat = "nodev\tsysfs\n\text4\n\tfuseblk\n\tvfat\n\tmsdos\n";

TEST(FileSystemType, ProcFilesystemsListsOnlyWhatTheKernelHasNow)
{
    struct Row {
        const char* name;
        const char* text;
        const char* fs;
        bool expected;
    } rows[] = {
        {"before the first FAT mount", kBeforeFat, "vfat", false},
        {"after it", kAfterFat, "vfat", true},
        {"a nodev file system", kBeforeFat, "fuse", true},
        {"a name inside another", kBeforeFat, "ext", false},
        {"a longer name", kAfterFat, "vfa", false},
        {"msdos is not vfat", "\tmsdos\n", "vfat", false},
        {"the last line without its line feed", "nodev\tsysfs\n\tvfat", "vfat", true},
        {"carriage return and blanks after the name", "\tvfat \r\n", "vfat", true},
        {"empty", "", "vfat", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(listsFileSystem(row.text, row.fs), row.expected) << row.name;
}

TEST(FileSystemType, ModulesDepNamesTheModulesTheKernelCanLoad)
{
    // The module name is the last path component before the colon, without ".ko" and a compression
    // suffix: "kernel/fs/fat/vfat.ko.xz: ..." names vfat. Paths after the colon are dependencies
    // and do not count as entries of their own.
    const char* dep =
        "kernel/fs/fat/fat.ko.xz:\n"
        "kernel/fs/fat/vfat.ko.xz: kernel/fs/fat/fat.ko.xz\n"
        "kernel/fs/fat/msdos.ko.xz: kernel/fs/fat/fat.ko.xz\n"
        "kernel/fs/exfat/exfat.ko.zst:\n"
        "kernel/fs/ntfs3/ntfs3.ko:\n";
    struct Row {
        const char* name;
        const char* text;
        const char* module;
        bool expected;
    } rows[] = {
        {"xz-compressed", dep, "vfat", true},
        {"zstd-compressed", dep, "exfat", true},
        {"uncompressed", dep, "ntfs3", true},
        {"only named as a dependency", "kernel/fs/fat/msdos.ko.xz: kernel/fs/fat/vfat.ko.xz\n", "vfat", false},
        {"a prefix of another module", dep, "fa", false},
        {"a module whose name begins with it", "kernel/fs/fat/vfatx.ko:\n", "vfat", false},
        {"not built", "kernel/fs/ext4/ext4.ko:\n", "vfat", false},
        {"empty", "", "vfat", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(listsModule(row.text, row.module), row.expected) << row.name;
}

}  // namespace
}  // namespace halvora::platform
