#include "platform/FsIdentityScope.h"

#include <sys/fsuid.h>
#include <unistd.h>

namespace halvora::platform {

FsIdentityScope::FsIdentityScope(const UserId& user)
{
    if (::geteuid() != 0 || user.uid == 0)
        return;
    // The group first: once the fs uid is not 0 the capabilities that allow
    // changing it are still there, but the order keeps the restore symmetric.
    m_oldGid = static_cast<unsigned>(::setfsgid(user.gid));
    m_oldUid = static_cast<unsigned>(::setfsuid(user.uid));
    m_switched = true;
}

FsIdentityScope::~FsIdentityScope()
{
    if (!m_switched)
        return;
    ::setfsuid(m_oldUid);
    ::setfsgid(m_oldGid);
}

}  // namespace halvora::platform
