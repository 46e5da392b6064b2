#include "platform/FileSystemType.h"

#include "platform/UserFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <vector>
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

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// "vfat" is what Linux calls the FAT file systems that the rest of the
// program knows as "msdos".
std::string normalised(std::string_view type)
{
    if (type == "vfat")
        return "msdos";
    return std::string(type);
}

}  // namespace

std::string fileSystemNameForMagic(std::uint64_t magic)
{
    for (const auto& [m, name] : kMagics)
        if (m == magic)
            return name;
    return {};
}

std::optional<std::string> mountinfoType(std::string_view mountinfo, unsigned major, unsigned minor)
{
    const std::string device = std::to_string(major) + ":" + std::to_string(minor);
    std::optional<std::string> found;
    while (!mountinfo.empty()) {
        std::size_t nl = mountinfo.find('\n');
        std::string_view line = mountinfo.substr(0, nl);
        mountinfo = nl == std::string_view::npos ? std::string_view() : mountinfo.substr(nl + 1);
        auto w = words(line);
        if (w.size() < 3 || w[2] != device)
            continue;
        for (std::size_t k = 3; k + 1 < w.size(); ++k)
            if (w[k] == "-") {
                found = normalised(w[k + 1]);  // the last mount of the device wins
                break;
            }
    }
    return found;
}

bool hasSparseFiles(std::string_view name)
{
    return name == "ext2" || name == "ext3" || name == "ext4" || name == "xfs" || name == "btrfs" ||
           name == "tmpfs" || name == "f2fs";
}

std::optional<std::string> fileSystemName(int fd)
{
    struct statfs sfs{};
    if (::fstatfs(fd, &sfs) != 0)
        return std::nullopt;
    std::string byMagic = fileSystemNameForMagic(static_cast<std::uint64_t>(sfs.f_type));
    // ext2, ext3 and ext4 share one magic number, and FUSE file systems all
    // look alike: the mount table tells them apart.
    struct stat st{};
    if (::fstat(fd, &st) == 0) {
        UniqueFd info(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        if (info)
            if (auto text = readAll(info.get(), 16u << 20))
                if (auto type = mountinfoType(*text, ::major(st.st_dev), ::minor(st.st_dev)))
                    return *type;
    }
    if (!byMagic.empty())
        return byMagic;
    char hex[24];
    auto r = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint64_t>(sfs.f_type), 16);
    return "0x" + std::string(hex, r.ptr);
}

}  // namespace halvora::platform
