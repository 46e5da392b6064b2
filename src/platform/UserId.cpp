/*
 * Works out which user a root helper acts for, and whether the process is root by way of a
 * launcher. launchFactsOfProcess() gathers the environment as plain text, and launchingUser()
 * judges it through parseUserId(), so malformed text counts as unset. The account lookup is passed
 * in as a function; passwdGroup() supplies it from the system's accounts.
 */
#include "platform/UserId.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace halvora::platform {

std::optional<std::uint32_t> parseUserId(const std::string& text)
{
    // Ten digits are enough for 4294967295 and can't overflow the 64-bit sum, so the range check
    // after the loop is reliable: 4294967296 passes here and is refused there.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::optional<UserId> launchingUser(const LaunchFacts& facts,
                                    const std::function<std::optional<std::uint32_t>(std::uint32_t)>& primaryGroup)
{
    // sudo sets SUDO_UID and SUDO_GID itself, over anything the caller
    // passed, but keeps a caller's PKEXEC_UID where it keeps the environment;
    // pkexec starts from a fresh environment. So sudo's word comes first.
    auto sudoUid = parseUserId(facts.sudoUid);
    auto sudoGid = parseUserId(facts.sudoGid);
    // Both values are needed; one alone falls through to PKEXEC_UID. The lookup then only proves
    // that the account exists, as the group comes from SUDO_GID.
    if (sudoUid && sudoGid) {
        if (!primaryGroup(*sudoUid))
            return std::nullopt;
        return UserId{*sudoUid, *sudoGid};
    }
    if (auto uid = parseUserId(facts.pkexecUid)) {
        auto gid = primaryGroup(*uid);
        if (!gid)
            return std::nullopt;
        return UserId{*uid, *gid};
    }
    return facts.jobFileOwner;
}

namespace {

std::string environment(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::optional<std::uint32_t> passwdGroup(std::uint32_t uid)
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when it has no limit to suggest, hence the fixed size.
    std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // An unknown uid is no error for getpwuid_r(): it returns 0 and leaves `found` null.
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return std::nullopt;
    return pw.pw_gid;
}

}  // namespace

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

bool elevatedRoot()
{
    if (!runningAsRoot())
        return false;
    return std::getenv("PKEXEC_UID") != nullptr || std::getenv("SUDO_UID") != nullptr || ::getuid() != ::geteuid() ||
           ::getgid() != ::getegid();
}

LaunchFacts launchFactsOfProcess()
{
    // The owner starts as uid 0 and gid 0, so until the caller fills it in, launchingUser() would
    // answer root when no variable names a user.
    return {environment("PKEXEC_UID"), environment("SUDO_UID"), environment("SUDO_GID"), {}};
}

bool launcherNamesUser(const LaunchFacts& facts)
{
    return parseUserId(facts.pkexecUid) || (parseUserId(facts.sudoUid) && parseUserId(facts.sudoGid));
}

std::optional<UserId> launchingUser(const LaunchFacts& facts)
{
    return launchingUser(facts, passwdGroup);
}

}  // namespace halvora::platform
