#include "platform/FileSystemType.h"

#include "platform/VolumeInfo.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <array>
#include <charconv>
#include <utility>

namespace halvora::platform {

namespace {

constexpr std::array<std::pair<std::uint64_t, const char*>, 16> kMagics{{
    {EXT4_SUPER_MAGIC, "ext4"},
    {XFS_SUPER_MAGIC, "xfs"},
    {BTRFS_SUPER_MAGIC, "btrfs"},
    {TMPFS_MAGIC, "tmpfs"},
    {F2FS_SUPER_MAGIC, "f2fs"},
    {MSDOS_SUPER_MAGIC, "msdos"},
    {0x2011BAB0, "exfat"},
    {0x5346544E, "ntfs"},
    {0x65735546, "fuse"},
    {NFS_SUPER_MAGIC, "nfs"},
    {0xFF534D42, "cifs"},
    {0x482b, "hfsplus"},
    {ISOFS_SUPER_MAGIC, "iso9660"},
    {OVERLAYFS_SUPER_MAGIC, "overlay"},
    {SQUASHFS_MAGIC, "squashfs"},
    {0x24051905, "ubifs"},
}};

}  // namespace

std::string fileSystemNameForMagic(std::uint64_t magic)
{
    for (const auto& [m, name] : kMagics)
        if (m == magic)
            return name;
    return {};
}

std::optional<std::string> fileSystemNameOf(int fd)
{
    struct statfs sfs {};
    if (::fstatfs(fd, &sfs) != 0)
        return std::nullopt;
    // The mount table tells ext2, ext3 and ext4 (one magic number) and the
    // FUSE file systems apart; the descriptor's own link leads to its mount.
    std::string byMount = fileSystemName("/proc/self/fd/" + std::to_string(fd));
    if (!byMount.empty())
        return byMount;
    std::string byMagic = fileSystemNameForMagic(static_cast<std::uint64_t>(sfs.f_type));
    if (!byMagic.empty())
        return byMagic;
    char hex[24];
    auto r = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint64_t>(sfs.f_type), 16);
    return "0x" + std::string(hex, r.ptr);
}

}  // namespace halvora::platform
