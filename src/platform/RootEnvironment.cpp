/*
 * Cuts the process's environment down to a short list of allowed names plus a fixed PATH. The
 * choice is made on a copy, which then replaces the real environment.
 */
#include "platform/RootEnvironment.h"

#include <array>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace halvora::platform {

namespace {

bool kept(std::string_view entry)
{
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return false;
    const std::string_view name = entry.substr(0, eq);
    static constexpr std::array<std::string_view, 5> kNames{"LANG", "LANGUAGE", "PKEXEC_UID", "SUDO_UID", "SUDO_GID"};
    for (std::string_view k : kNames)
        if (name == k)
            return true;
    return name.starts_with("LC_");
}

}  // namespace

std::vector<std::string> confinedEnvironment(const std::vector<std::string>& current)
{
    std::vector<std::string> out;
    for (const std::string& entry : current)
        if (kept(entry))
            out.push_back(entry);
    // PATH is not among the kept names, so this is the only one in the result.
    out.push_back(std::string("PATH=") + kRootModePath);
    return out;
}

void confineEnvironment()
{
    std::vector<std::string> current;
    for (char** e = environ; e && *e; ++e)
        current.emplace_back(*e);
    // The strings are copied before clearenv(), since the old entries must not be relied on after
    // it. Each kept entry has a "=" past its first character, so the split below always finds one.
    const std::vector<std::string> keep = confinedEnvironment(current);
    ::clearenv();
    for (const std::string& entry : keep) {
        const auto eq = entry.find('=');
        ::setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
}

}  // namespace halvora::platform
