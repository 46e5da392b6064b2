/*
 * Turns a root process into one of an ordinary user, checking each step.
 */
#include "platform/PrivilegeDrop.h"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace halvora::platform {

bool dropPrivilegesTo(const UserId& user)
{
    // Groups and gid must change while the process is still root; after the uid is gone the kernel
    // would refuse both.
    if (::setgroups(0, nullptr) != 0)
        return false;
    if (::setresgid(user.gid, user.gid, user.gid) != 0 || ::setresuid(user.uid, user.uid, user.uid) != 0)
        return false;
    uid_t r = 0, e = 0, s = 0;
    if (::getresuid(&r, &e, &s) != 0 || r != user.uid || e != user.uid || s != user.uid)
        return false;
    // Root again through a set-uid program would undo the drop.
    if (user.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0))
        return false;
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

}  // namespace halvora::platform
