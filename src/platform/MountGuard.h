#pragma once

#include <optional>
#include <string>

namespace halvora::platform {

// The file systems an image's partitions are mounted with.
enum class MountKind { ext, ntfs, exfat, fat };

// One read-only, nosuid, nodev, noexec mount in a fresh private folder of its
// own (never named after anything in the image): ext2/3/4 through the kernel
// without replaying the journal, NTFS through ntfs-3g, exFAT through
// exfat-fuse, and FAT through the kernel's vfat where the kernel has it, else
// through fusefat. Root only. Move-only; the destructor unmounts and removes
// the folder.
class MountGuard {
public:
    // None with `error` set when the folder or the mount fails; nothing is
    // left behind then. `error` is empty when the mount tool failed without
    // a word, so the caller can give its own text.
    static std::optional<MountGuard> mount(const std::string& device, MountKind kind, std::string& error);

    // Unmounts whatever is mounted at `mountPoint` and removes the folder when
    // it is one this class made. None on success, else the error text.
    static std::optional<std::string> unmount(const std::string& mountPoint);

    MountGuard() = default;
    ~MountGuard();
    MountGuard(MountGuard&& other) noexcept : m_mountPoint(std::move(other.m_mountPoint))
    {
        other.m_mountPoint.clear();
    }
    MountGuard& operator=(MountGuard&& other) noexcept;
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

    const std::string& mountPoint() const { return m_mountPoint; }

    // Unmounts and removes the folder now; none on success, else the error.
    std::optional<std::string> release();
    // Gives up ownership; the file system stays mounted.
    std::string disown();

private:
    explicit MountGuard(std::string mountPoint) : m_mountPoint(std::move(mountPoint)) {}

    std::string m_mountPoint;
};

}  // namespace halvora::platform
