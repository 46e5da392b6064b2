#pragma once

#include "platform/UserId.h"

namespace halvora::platform {

// Gives up root for good: no supplementary groups, then gid and uid (real,
// effective and saved) of `user`, and no way back through set-id programs.
// False when any step failed; the process must then not go on.
bool dropPrivilegesTo(const UserId& user);

}  // namespace halvora::platform
