/*
 * Mounts a tmpfs over a private folder as root. The destructor detaches it, even if busy, before
 * m_dir removes the folder.
 */
#include "support/SmallVolume.h"

#include <sys/mount.h>
#include <unistd.h>

namespace halvora::test {

SmallVolume::SmallVolume(const std::string& size)
{
    if (::geteuid() != 0)
        return;
    m_mounted = ::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
}

SmallVolume::~SmallVolume()
{
    if (m_mounted)
        ::umount2(m_dir.path().c_str(), MNT_DETACH);
}

}  // namespace halvora::test
