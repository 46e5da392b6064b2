#pragma once

#include "platform/UserId.h"

namespace halvora::platform {

// While it lives, this thread opens, creates, renames and removes files with
// the file-system identity of `user` (setfsuid/setfsgid), so a root helper
// cannot be steered into touching what that user could not. Does nothing
// when the process is not root or `user` is root. Not movable: it restores
// on the thread that made it.
class FsIdentityScope {
public:
    explicit FsIdentityScope(const UserId& user);
    ~FsIdentityScope();
    FsIdentityScope(const FsIdentityScope&) = delete;
    FsIdentityScope& operator=(const FsIdentityScope&) = delete;

private:
    bool m_switched = false;
    unsigned m_oldUid = 0;
    unsigned m_oldGid = 0;
};

}  // namespace halvora::platform
