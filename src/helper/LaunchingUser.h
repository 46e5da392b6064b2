#pragma once

#include "platform/UserId.h"

#include <optional>
#include <string>

namespace halvora::helper {

// A root helper acts only for the user who started it: a job naming anyone
// else (another user's job file handed to pkexec, a job edited to aim at
// root's files) is refused. The refusal text in the job's language, naming
// both users; none when `named` is the launching user.
std::optional<std::string> otherUserRefusal(const platform::UserId& named, const platform::UserId& launching,
                                            bool german);

}  // namespace halvora::helper
