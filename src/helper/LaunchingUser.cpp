/*
 * Compares the user a job names with the one who started the helper and, when they differ, builds
 * a German or English refusal; no text means the job may go on.
 */
#include "helper/LaunchingUser.h"

namespace halvora::helper {

namespace {

// Gives numbers, not account names, for example "uid 1000, gid 1000", so no account lookup is
// needed.
std::string ids(const platform::UserId& user)
{
    return "uid " + std::to_string(user.uid) + ", gid " + std::to_string(user.gid);
}

}  // namespace

std::optional<std::string> otherUserRefusal(const platform::UserId& named, const platform::UserId& launching,
                                            bool german)
{
    if (named == launching)
        return std::nullopt;
    const std::string job = ids(named), starter = ids(launching);
    if (german)
        return "Der Auftrag nennt einen anderen Benutzer (" + job + ") als den, der den Helfer gestartet hat (" +
               starter + "). Der Auftrag wird abgelehnt.";
    return "The job names another user (" + job + ") than the one who started the helper (" + starter +
           "). The job is refused.";
}

}  // namespace halvora::helper
