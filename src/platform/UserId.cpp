#include "platform/UserId.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace halvora::platform {

std::optional<std::uint32_t> parseUserId(const std::string& text)
{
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

UserId launchingUser(const LaunchFacts& facts,
                     const std::function<std::optional<std::uint32_t>(std::uint32_t)>& primaryGroup)
{
    if (auto uid = parseUserId(facts.pkexecUid)) {
        auto gid = primaryGroup(*uid);
        return {*uid, gid ? *gid : facts.jobFileOwner.gid};
    }
    auto sudoUid = parseUserId(facts.sudoUid);
    auto sudoGid = parseUserId(facts.sudoGid);
    if (sudoUid && sudoGid)
        return {*sudoUid, *sudoGid};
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
    std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return std::nullopt;
    return pw.pw_gid;
}

}  // namespace

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

UserId launchingUser(int jobFd)
{
    if (!runningAsRoot())
        return {::getuid(), ::getgid()};
    LaunchFacts facts{environment("PKEXEC_UID"), environment("SUDO_UID"), environment("SUDO_GID"), {}};
    struct stat st {};
    if (::fstat(jobFd, &st) == 0)
        facts.jobFileOwner = {st.st_uid, st.st_gid};
    return launchingUser(facts, passwdGroup);
}

}  // namespace halvora::platform
