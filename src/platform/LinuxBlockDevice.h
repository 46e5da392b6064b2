#pragma once

#include "platform/BlockDevice.h"
#include "platform/RootOpener.h"
#include "platform/UserId.h"

#include <string>
#include <string_view>
#include <vector>

namespace halvora::platform {

// Sources on this machine. With an `opener` (the process runs as `user`
// and root only opens drives), a block device node is asked of the opener
// and everything else is opened with the process's, that is the user's,
// own rights. Without one, a device node is opened with the process's own
// (root) rights and any other path again with the identity of `user`, so a
// job cannot read a file its user could not.
class LinuxBlockDevice final : public BlockDevice {
public:
    explicit LinuxBlockDevice(UserId user, RootOpener* opener = nullptr) : m_user(user), m_opener(opener) {}

    OpenedSource open(const std::string& path) override;
    SourceGeometry geometry(SourceHandle& source) override;
    bool driveGone(const std::string& path, int err) override;
    std::vector<std::string> wholeDiskCandidates() override;
    bool opensDrives() const override;

private:
    UserId m_user;
    RootOpener* m_opener;
};

// The whole disks among the names in /sys/block: no loop, ram or zram
// devices, as "/dev/<name>" ('!' in a name stands for '/'), sorted, at most
// 128 of them.
std::vector<std::string> wholeDiskPaths(std::vector<std::string> sysBlockNames);

// Linux has no separate raw node: "/dev/r<id>" that does not exist becomes
// "/dev/<id>" when that exists. Any other path stays as it is.
std::string linuxDevicePath(const std::string& path);

}  // namespace halvora::platform
