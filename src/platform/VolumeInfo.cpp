/*
 * Answers questions about the volume behind a path: its file system, its free space and the
 * physical drives below it. The device number from stat() is the key that links the sources:
 * findMount() looks it up in the mount table, and wholeDisksOf() looks it up in sysfs. Where the
 * number is anonymous, wholeDisksOfPath() goes from the mount's source to a device node and from
 * there to sysfs. Failures give empty results, not exceptions, in the calls that take an error
 * code.
 */
#include "platform/VolumeInfo.h"

#include "platform/FileSystemType.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace halvora::platform {

namespace fs = std::filesystem;

namespace {

// mountinfo escapes blanks, tabs, line feeds and backslashes as \ooo.
std::string unescapeOctal(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. "\040" gives 0 *
        // 64 + 4 * 8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string readSmallFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks down from one block device to the drives at the bottom and adds their names to `out`. A
// device with slaves is only passed through; one without is a drive.
void collectDisks(const fs::path& sysRoot, const fs::path& deviceDir, int depth, std::vector<std::string>& out)
{
    std::error_code ec;
    // The depth bound ends the recursion even if the links form a loop. An empty path is what
    // canonical() returns for a slave it couldn't resolve.
    if (depth > 16 || deviceDir.empty())
        return;
    fs::path dir = deviceDir;
    // sysfs keeps a partition's folder inside that of its disk, so the parent of ".../sda/sda2" is
    // the disk "sda". This must come before the slaves are listed, since they are looked up on the
    // disk.
    if (fs::exists(dir / "partition", ec))
        dir = dir.parent_path();
    bool hasSlaves = false;
    // When the folder is missing, the error code form gives an empty range, which counts as having
    // no slaves.
    for (const auto& slave : fs::directory_iterator(dir / "slaves", ec)) {
        hasSlaves = true;
        collectDisks(sysRoot, fs::canonical(sysRoot / "class/block" / slave.path().filename(), ec), depth + 1, out);
    }
    std::string name = dir.filename().string();
    // Two slaves may be partitions of one drive: an array over sda1 and sda2 names "sda" once.
    if (!hasSlaves && !name.empty() && std::find(out.begin(), out.end(), name) == out.end())
        out.push_back(name);
}

}  // namespace

std::optional<VolumeMount> findMount(std::string_view mountinfo, unsigned major, unsigned minor)
{
    const std::string wanted = std::to_string(major) + ":" + std::to_string(minor);
    std::optional<VolumeMount> found;
    std::istringstream lines{std::string(mountinfo)};
    std::string line;
    // The search runs to the end so that a later match replaces an earlier one. From "29 1 8:2 /
    // /data rw shared:1 - ext4 /dev/sda2 rw", 8:2 gives "ext4" and "/dev/sda2". A matching line
    // without type and source leaves the earlier result in place.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device;
        if (!(fields >> id >> parent >> device) || device != wanted)
            continue;
        // Optional fields end at a lone "-"; type and source follow.
        std::string word;
        while (fields >> word && word != "-") {
        }
        std::string type, source;
        if (word == "-" && fields >> type >> source)
            found = VolumeMount{unescapeOctal(type), unescapeOctal(source)};
    }
    return found;
}

std::string fileSystemName(const std::string& path)
{
    return fileSystemNameIn(readSmallFile("/proc/self/mountinfo"), path);
}

std::string fileSystemNameIn(std::string_view mountinfo, const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (auto mount = findMount(mountinfo, major(st.st_dev), minor(st.st_dev))) {
        if (mount->fsType == "vfat" || mount->fsType == "msdos")
            return "msdos";
        return mount->fsType;
    }
    // Inside a chroot or a container whose root is no mount of its own, no
    // entry covers the path: the file system's magic number still names it.
    struct statfs sfs {};
    if (::statfs(path.c_str(), &sfs) != 0)
        return {};
    return fileSystemNameForMagic(static_cast<std::uint64_t>(sfs.f_type));
}

bool keepsSparseFiles(std::string_view fsName)
{
    // Names are compared whole, and an unlisted or empty one counts as not keeping holes.
    static constexpr std::string_view kSparse[] = {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "tmpfs"};
    return std::find(std::begin(kSparse), std::end(kSparse), fsName) != std::end(kSparse);
}

bool keepsFileModes(std::string_view fsName)
{
    // Here an unlisted or empty name counts as keeping modes, the reverse of keepsSparseFiles().
    // "msdos" also covers FAT as fileSystemName() reports it.
    static constexpr std::string_view kMountWide[] = {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk"};
    if (fsName == "fuse" || fsName.starts_with("fuse."))
        return false;
    return std::find(std::begin(kMountWide), std::end(kMountWide), fsName) == std::end(kMountWide);
}

std::optional<std::uint64_t> freeBytes(const std::string& path)
{
    struct statvfs v {};
    if (::statvfs(path.c_str(), &v) != 0)
        return std::nullopt;
    // f_bavail counts units of f_frsize, so 1000 units of 4096 bytes are 4096000 bytes. Widening
    // first keeps the product from overflowing where these fields are 32 bits wide.
    return static_cast<std::uint64_t>(v.f_bavail) * static_cast<std::uint64_t>(v.f_frsize);
}

std::vector<std::string> wholeDisksOf(const std::string& sysRoot, unsigned major, unsigned minor)
{
    std::vector<std::string> disks;
    std::error_code ec;
    fs::path node = fs::path(sysRoot) / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
    // The entry is a symbolic link named by number. Only the resolved path carries the device's
    // name and lies inside its disk's folder, which collectDisks() depends on.
    fs::path dir = fs::canonical(node, ec);
    if (!ec)
        collectDisks(sysRoot, dir, 0, disks);
    return disks;
}

std::vector<std::string> wholeDisksOfDevice(const std::string& devicePath)
{
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    // st_rdev is the device the node stands for; st_dev would be the file system that holds the
    // node.
    return wholeDisksOf("/sys", major(st.st_rdev), minor(st.st_rdev));
}

std::vector<std::string> wholeDisksOfPath(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (major(st.st_dev) != 0)
        return wholeDisksOf("/sys", major(st.st_dev), minor(st.st_dev));
    // Btrfs and other file systems report an anonymous device number: the
    // mount's source device tells the drive instead.
    auto mount = findMount(readSmallFile("/proc/self/mountinfo"), major(st.st_dev), minor(st.st_dev));
    if (!mount || !mount->source.starts_with("/dev/"))
        return {};
    return wholeDisksOfDevice(mount->source);
}

}  // namespace halvora::platform
