/*
 * Gives up root in the order the privileges require, supplementary groups, then group ids, then
 * user ids, and afterwards asks the kernel whether it worked. A failure part way leaves the
 * earlier steps in effect.
 */
#include "platform/DropToUser.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace halvora::platform {

namespace {

std::string failed(const char* what)
{
    // Reads errno, so it must run right after the call that failed.
    return std::string(what) + ": " + std::strerror(errno);
}

bool setSupplementaryGroups(const UserId& user)
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A missing account returns 0 with `found` null; that and a lookup error both end in the
    // one-group list below.
    if (::getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return ::initgroups(found->pw_name, user.gid) == 0;
    const gid_t only = user.gid;
    return ::setgroups(1, &only) == 0;
}

}  // namespace

bool holdsNoCapabilities()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    int seen = 0;
    while (std::getline(status, line)) {
        for (const char* key : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:"}) {
            if (!line.starts_with(key))
                continue;
            ++seen;
            if (line.find_first_not_of("0\t ", std::strlen(key)) != std::string::npos)
                return false;
        }
    }
    // Fewer than four matching lines, as when /proc cannot be read, count as not proven.
    return seen == 4;
}

std::string dropToUser(const UserId& user)
{
    if (user.uid == 0)
        return "refusing to drop to root";
    if (!setSupplementaryGroups(user))
        return failed("setgroups");
    // Must come before the user ids: without root's rights the process could not take an arbitrary
    // new group.
    if (::setresgid(user.gid, user.gid, user.gid) != 0)
        return failed("setresgid");
    if (::setresuid(user.uid, user.uid, user.uid) != 0)
        return failed("setresuid");

    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ru != user.uid || eu != user.uid || su != user.uid)
        return "the user ids did not change";
    if (::getresgid(&rg, &eg, &sg) != 0 || rg != user.gid || eg != user.gid || sg != user.gid)
        return "the group ids did not change";
    // These calls have to fail. A user whose gid is 0 ends here too, since setgid(0) then
    // succeeds.
    if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setgid(0) == 0)
        return "root could be regained";
    if (!holdsNoCapabilities())
        return "capabilities are still held";
    return {};
}

}  // namespace halvora::platform
