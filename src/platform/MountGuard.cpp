#include "platform/MountGuard.h"

#include "platform/ChildProcess.h"
#include "platform/FileSystemType.h"
#include "platform/MountTable.h"
#include "platform/ToolError.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace halvora::platform {

namespace {

constexpr const char* kFolderPrefix = "halvora-mount-";
constexpr std::chrono::seconds kFuseLimit{60};
constexpr const char* kFuseOptions = "ro,nosuid,nodev,noexec";

bool isMounted(const std::string& mountPoint)
{
    for (const auto& m : currentMounts())
        if (m.mountPoint == mountPoint)
            return true;
    return false;
}

bool isOurFolder(const std::string& path)
{
    std::filesystem::path p(path);
    return p.parent_path() == std::filesystem::temp_directory_path() &&
           p.filename().string().rfind(kFolderPrefix, 0) == 0;
}

// Each gives nothing on success, else the failure text (empty when the tool
// said nothing: the caller words it then).
std::optional<std::string> kernelMount(const std::string& device, const std::string& folder, MountKind kind,
                                       int& lastErrno)
{
    struct Try {
        const char* type;
        const char* data;
    };
    // "noload": a read-only mount must not replay the journal onto the image.
    static constexpr Try kExt[] = {{"ext4", "noload"}, {"ext3", "noload"}, {"ext2", ""}};
    // "utf8": long names reach the desktop as the UTF-8 they are stored as,
    // whatever character set the kernel was built to default to.
    static constexpr Try kFat[] = {{"vfat", "utf8"}};
    const unsigned long flags = MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC;
    for (const Try& t : kind == MountKind::fat ? std::span<const Try>(kFat) : std::span<const Try>(kExt)) {
        if (::mount(device.c_str(), folder.c_str(), t.type, flags, t.data) == 0)
            return std::nullopt;
        lastErrno = errno;
    }
    return std::string(std::strerror(lastErrno));
}

std::string unmountFolder(const std::string& folder);

std::optional<std::string> fuseMount(const std::string& device, const std::string& folder, MountKind kind)
{
    std::vector<std::string> argv;
    std::string options = kFuseOptions;
    switch (kind) {
    case MountKind::ntfs:
        argv = {"ntfs-3g"};
        break;
    case MountKind::exfat:
        argv = {"mount.exfat-fuse"};
        break;
    default:
        argv = {"fusefat"};
        // fusefat names itself in the mount table unless told the device.
        options += ",fsname=" + device;
        break;
    }
    argv.insert(argv.end(), {"-o", options, device, folder});
    ChildOptions limit;
    limit.limit = kFuseLimit;
    ChildResult r = runChild(argv, limit);
    if (!r.started)
        return r.startError;
    if (r.exitCode == 0 && isMounted(folder)) {
        // Some FUSE drivers drop flags they do not know (exfat-fuse drops
        // noexec): set them on the mount itself, whatever the driver did.
        const unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC;
        if (::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) == 0)
            return std::nullopt;
        std::string failure = std::strerror(errno);
        unmountFolder(folder);
        return failure;
    }
    return toolErrorText(r);
}

std::string unmountFolder(const std::string& folder)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (::umount2(folder.c_str(), 0) == 0 || errno == EINVAL)
            return {};
        if (errno != EBUSY)
            return std::strerror(errno);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Still busy after a second: detach it from the tree so the folder can go;
    // the kernel finishes when the last user lets go.
    return ::umount2(folder.c_str(), MNT_DETACH) == 0 ? std::string() : std::string(std::strerror(errno));
}

// FAT goes through the kernel's vfat like ext does where the kernel has it:
// fusefat lists the volume label as an empty file and shows short names in
// upper case. fusefat only where the kernel lacks vfat, or cannot load it.
std::optional<std::string> mountInto(const std::string& device, const std::string& folder, MountKind kind)
{
    int lastErrno = 0;
    if (kind == MountKind::ext)
        return kernelMount(device, folder, kind, lastErrno);
    if (kind == MountKind::fat && kernelMounts("vfat")) {
        auto failure = kernelMount(device, folder, kind, lastErrno);
        if (!failure || lastErrno != ENODEV)
            return failure;
    }
    return fuseMount(device, folder, kind);
}

}  // namespace

std::optional<MountGuard> MountGuard::mount(const std::string& device, MountKind kind, std::string& error)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(kFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    auto failure = mountInto(device, pattern, kind);
    if (failure) {
        if (isMounted(pattern))
            unmountFolder(pattern);
        ::rmdir(pattern.c_str());
        error = *failure;
        return std::nullopt;
    }
    return MountGuard(pattern);
}

std::optional<std::string> MountGuard::unmount(const std::string& mountPoint)
{
    std::string failure = isMounted(mountPoint) ? unmountFolder(mountPoint) : std::string();
    if (failure.empty() && isOurFolder(mountPoint) && ::rmdir(mountPoint.c_str()) != 0 && errno != ENOENT)
        failure = std::strerror(errno);
    if (failure.empty())
        return std::nullopt;
    return failure;
}

MountGuard::~MountGuard()
{
    release();
}

MountGuard& MountGuard::operator=(MountGuard&& other) noexcept
{
    if (this != &other) {
        release();
        m_mountPoint = std::move(other.m_mountPoint);
        other.m_mountPoint.clear();
    }
    return *this;
}

std::optional<std::string> MountGuard::release()
{
    if (m_mountPoint.empty())
        return std::nullopt;
    return unmount(disown());
}

std::string MountGuard::disown()
{
    std::string mountPoint = std::move(m_mountPoint);
    m_mountPoint.clear();
    return mountPoint;
}

}  // namespace halvora::platform
