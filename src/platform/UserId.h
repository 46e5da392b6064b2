#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace halvora::platform {

// A user and group id pair: the owner the helper gives the files it writes.
struct UserId {
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;

    bool operator==(const UserId&) const = default;
};

// What tells who started a root helper: the launchers' variables (empty
// when unset) and the owner of the job file.
struct LaunchFacts {
    std::string pkexecUid;
    std::string sudoUid;
    std::string sudoGid;
    UserId jobFileOwner;
};

// The user on whose behalf a root helper runs: pkexec's PKEXEC_UID (with
// that user's primary group from `primaryGroup`, else the job file's group),
// then sudo's SUDO_UID and SUDO_GID, else the owner of the job file. A
// variable that is not a plain decimal id counts as unset.
UserId launchingUser(const LaunchFacts& facts,
                     const std::function<std::optional<std::uint32_t>(std::uint32_t)>& primaryGroup);

// The same from this process's environment and the open job file. Without
// root rights it is simply the process's own real ids.
UserId launchingUser(int jobFd);

bool runningAsRoot();

// A plain decimal id that fits in 32 bits, or none.
std::optional<std::uint32_t> parseUserId(const std::string& text);

}  // namespace halvora::platform
