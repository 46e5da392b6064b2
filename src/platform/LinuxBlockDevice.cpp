#include "platform/LinuxBlockDevice.h"

#include "platform/BlockDeviceSize.h"
#include "platform/FsIdentityScope.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace halvora::platform {

namespace {

constexpr std::size_t kMaxCandidates = 128;

// One open source. Caching is off: with O_DIRECT where the kernel takes it,
// else by dropping each piece from the page cache after reading it.
class LinuxSource final : public SourceHandle {
public:
    explicit LinuxSource(UniqueFd fd) : m_fd(std::move(fd))
    {
        int flags = ::fcntl(m_fd.get(), F_GETFL);
        // tmpfs and some FUSE file systems refuse O_DIRECT: fall back to
        // fadvise, never fail.
        m_direct = flags >= 0 && ::fcntl(m_fd.get(), F_SETFL, flags | O_DIRECT) == 0;
    }

    std::int64_t read(void* dst, std::size_t length, std::uint64_t offset, int& err) override
    {
        for (;;) {
            ssize_t n = ::pread(m_fd.get(), dst, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINVAL && m_direct.exchange(false)) {
                // The file system wants other alignment than ours for direct
                // reads. A good sector must never fail for that: read cached.
                int flags = ::fcntl(m_fd.get(), F_GETFL);
                if (flags >= 0)
                    ::fcntl(m_fd.get(), F_SETFL, flags & ~O_DIRECT);
                continue;
            }
            if (n < 0) {
                err = errno;
                return -1;
            }
            err = 0;
            if (n > 0 && !m_direct)
                ::posix_fadvise(m_fd.get(), static_cast<off_t>(offset), n, POSIX_FADV_DONTNEED);
            return n;
        }
    }

    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
    std::atomic<bool> m_direct{false};
};

bool isDeviceNode(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
}

// O_NONBLOCK keeps a FIFO from hanging the open; it is cleared again since
// it means nothing for files and devices.
UniqueFd openReadOnly(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd) {
        int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

}  // namespace

bool BlockDevice::opensDrives() const
{
    return runningAsRoot();
}

bool LinuxBlockDevice::opensDrives() const
{
    return m_opener != nullptr || runningAsRoot();
}

OpenedSource LinuxBlockDevice::open(const std::string& path)
{
    // A drive is reopened by the opener from the node the user's own lookup
    // found, so the path cannot be swapped for one behind folders only root
    // may enter.
    if (m_opener)
        if (std::optional<RootOpener::Opened> opened = m_opener->openIfBlockDevice(path)) {
            if (!opened->fd)
                return {nullptr, opened->error};
            return {std::make_shared<LinuxSource>(std::move(opened->fd)), 0};
        }
    UniqueFd fd = openReadOnly(path);
    if (!fd)
        return {nullptr, errno};
    if (runningAsRoot() && !isDeviceNode(fd.get())) {
        // Only a device node is read with root rights; a file is read as the
        // user who asked for it.
        fd.release();
        FsIdentityScope as(m_user);
        fd = openReadOnly(path);
        if (!fd)
            return {nullptr, errno};
    }
    return {std::make_shared<LinuxSource>(std::move(fd)), 0};
}

SourceGeometry LinuxBlockDevice::geometry(SourceHandle& source)
{
    using Outcome = SourceGeometry::Outcome;
    SourceGeometry g;
    auto* src = dynamic_cast<LinuxSource*>(&source);
    struct stat st {};
    if (!src || ::fstat(src->fd(), &st) != 0) {
        g.outcome = Outcome::StatFailed;
        return g;
    }
    if (S_ISREG(st.st_mode)) {
        g.kind = SourceKind::RegularFile;
        g.bytes = static_cast<std::uint64_t>(st.st_size);
        return g;
    }
    if (!S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode))
        return g;
    g.kind = SourceKind::Device;
    int logical = 0;
    std::optional<std::int64_t> bytes;
    if (::ioctl(src->fd(), BLKSSZGET, &logical) != 0 || logical <= 0 || !(bytes = blockDeviceSize(src->fd()))) {
        g.outcome = Outcome::SizeUnknown;
        return g;
    }
    unsigned int physical = 0;
    if (::ioctl(src->fd(), BLKPBSZGET, &physical) != 0)
        physical = 0;
    g.logicalBlock = static_cast<std::uint32_t>(logical);
    g.physicalBlock = physical;
    g.bytes = static_cast<std::uint64_t>(*bytes);
    return g;
}

bool LinuxBlockDevice::driveGone(const std::string& path, int err)
{
    if (err == ENXIO || err == EBADF || err == ENODEV || err == ENOMEDIUM)
        return true;
    if (err != EIO)
        return false;
    // A removed disk often answers EIO until its node goes away: EIO counts
    // as loss while the node or its sysfs entry is missing.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return true;
    if (!S_ISBLK(st.st_mode))
        return false;
    std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    return ::access(sys.c_str(), F_OK) != 0;
}

std::vector<std::string> LinuxBlockDevice::wholeDiskCandidates()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec))
        names.push_back(entry.path().filename().string());
    return wholeDiskPaths(std::move(names));
}

std::vector<std::string> wholeDiskPaths(std::vector<std::string> names)
{
    auto virtualDisk = [](const std::string& n) {
        return n.starts_with("loop") || n.starts_with("ram") || n.starts_with("zram") || n.empty() ||
               n.find("..") != std::string::npos;
    };
    std::erase_if(names, virtualDisk);
    std::vector<std::string> paths;
    for (auto n : names) {
        std::replace(n.begin(), n.end(), '!', '/');
        paths.push_back("/dev/" + n);
    }
    std::sort(paths.begin(), paths.end());
    if (paths.size() > kMaxCandidates)
        paths.resize(kMaxCandidates);
    return paths;
}

std::string linuxDevicePath(const std::string& path)
{
    if (!path.starts_with("/dev/r") || path.size() <= 6)
        return path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return path;
    std::string plain = "/dev/" + path.substr(6);
    return ::stat(plain.c_str(), &st) == 0 ? plain : path;
}

}  // namespace halvora::platform
