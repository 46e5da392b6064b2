#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <string>

namespace halvora::platform {

// Creates "<parent>/<prefix><UUID>" with mode 0700 (the parent folders as
// needed) and gives its path. The folder is new: an existing one is never
// reused.
Result<std::string> createWorkDir(const std::string& parent, const std::string& prefix);

// The user's temporary folder: $TMPDIR when set, else /tmp.
std::string temporaryDirectory();

// True when `path` is a real file or folder (not a symbolic link) owned by
// `uid`. Job files of other users are never trusted.
bool ownedBy(const std::string& path, std::uint32_t uid);

// The real user and group id of this process.
std::uint32_t realUserId();
std::uint32_t realGroupId();

}  // namespace halvora::platform
