#include "platform/FileSystemType.h"

#include "platform/VolumeInfo.h"

#include <linux/magic.h>
#include <sys/utsname.h>
#include <sys/vfs.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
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

// Each line of `text`, with `take` deciding; stops at the first yes.
template <typename Take> bool anyLine(std::string_view text, Take take)
{
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (take(line))
            return true;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return false;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool listsFileSystem(std::string_view procFilesystems, std::string_view name)
{
    return anyLine(procFilesystems, [name](std::string_view line) {
        // "nodev\tsysfs" or "\text4": the name is the last field.
        auto tab = line.rfind('\t');
        std::string_view field = tab == std::string_view::npos ? line : line.substr(tab + 1);
        while (!field.empty() && (field.back() == ' ' || field.back() == '\r'))
            field.remove_suffix(1);
        return field == name;
    });
}

bool listsModule(std::string_view modulesText, std::string_view name)
{
    return anyLine(modulesText, [name](std::string_view line) {
        std::string_view path = line.substr(0, line.find(':'));
        auto slash = path.rfind('/');
        std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
        // "vfat.ko", "vfat.ko.xz", "vfat.ko.zst" …
        return file.starts_with(name) && file.substr(name.size()).starts_with(".ko");
    });
}

bool kernelMounts(const std::string& name)
{
    if (listsFileSystem(fileText("/proc/filesystems"), name))
        return true;
    // Stock kernels build vfat as a module that is loaded only by the first
    // FAT mount, so /proc/filesystems alone misses it until then.
    struct utsname u {};
    if (::uname(&u) != 0)
        return false;
    const std::string modules = std::string("/lib/modules/") + u.release + "/";
    // A built-in file system is always in /proc/filesystems: only modules.dep
    // can add one.
    return listsModule(fileText(modules + "modules.dep"), name);
}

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
