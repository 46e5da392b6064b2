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

// The user on whose behalf a root helper runs: sudo's SUDO_UID and SUDO_GID,
// then pkexec's PKEXEC_UID (with that user's primary group from
// `primaryGroup`), else the owner of the job file. A variable that is not a plain
// decimal id counts as unset. None when a variable names a uid that has no
// account (`primaryGroup` gives none): nothing else could tell its group,
// and a job file's group is no one's word for it.
std::optional<UserId> launchingUser(const LaunchFacts& facts,
                                    const std::function<std::optional<std::uint32_t>(std::uint32_t)>& primaryGroup);

// The launchers' variables of this process; the job file's owner is left
// for the caller to fill in.
LaunchFacts launchFactsOfProcess();

// True when the variables themselves name the user (a valid PKEXEC_UID, or
// SUDO_UID with SUDO_GID): the job file's owner then counts for nothing,
// and the job is best looked up only once the helper has become that user.
bool launcherNamesUser(const LaunchFacts& facts);

// launchingUser() with this system's accounts for the primary group.
std::optional<UserId> launchingUser(const LaunchFacts& facts);

bool runningAsRoot();

// Root that a launcher raised: PKEXEC_UID or SUDO_UID is set (to anything),
// or the real and effective ids differ. Root in its own session is not.
bool elevatedRoot();

// A plain decimal id that fits in 32 bits, or none.
std::optional<std::uint32_t> parseUserId(const std::string& text);

}  // namespace halvora::platform
