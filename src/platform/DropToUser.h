#pragma once

#include "platform/UserId.h"

#include <string>

namespace halvora::platform {

// Makes this process `user` for good: that user's supplementary groups
// (initgroups, or only `user.gid` when the user has no account entry), then
// real, effective and saved group and user ids. Root's capabilities go with
// the ids. Then checks the result: every id is the user's, no capability
// is left, and becoming root again fails. Empty on success, else what went
// wrong (the process must then not go on). Call before any thread starts.
std::string dropToUser(const UserId& user);

// The capability sets of this process, as /proc/self/status shows them:
// true when none is held (effective, permitted, inheritable, ambient).
bool holdsNoCapabilities();

}  // namespace halvora::platform
