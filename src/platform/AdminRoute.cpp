#include "platform/AdminRoute.h"

#include "InstallPaths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace halvora::platform {

HelperLaunch helperLaunch(const std::string& executable, const std::string& mode, const std::string& jobPath,
                          bool asRoot)
{
    if (asRoot)
        return {{executable, mode, jobPath}, false};
    // The internal text agent would ask on a terminal the window does not
    // have; the desktop's polkit agent asks instead.
    return {{"pkexec", "--disable-internal-agent", executable, mode, jobPath}, true};
}

HelperLaunch helperLaunch(const std::string& executable, const std::string& mode, const std::string& jobPath)
{
    return helperLaunch(adminExecutable(executable), mode, jobPath, ::geteuid() == 0);
}

std::string installedExecutable()
{
    return kInstalledExecutable;
}

std::string adminExecutable(const std::string& running, const std::string& installed)
{
    std::error_code error;
    if (!running.empty() && std::filesystem::equivalent(running, installed, error) && !error)
        return installed;
    return running;
}

bool promptDismissed(const HelperLaunch& launch, int exitCode)
{
    return launch.throughPrompt && exitCode == kPromptDismissedExit;
}

PromptFailure promptFailure(bool throughPrompt, int exitCode, std::string_view errorText)
{
    if (!throughPrompt)
        return PromptFailure::None;
    if (exitCode == kPromptDismissedExit)
        return PromptFailure::Dismissed;
    if (exitCode != 127)
        return PromptFailure::None;
    auto says = [errorText](std::string_view words) { return errorText.find(words) != std::string_view::npos; };
    // "Error getting authority: Error initializing authority: Could not
    // connect: …" (no polkit daemon on the bus), "No authentication agent
    // found." (no desktop agent to ask).
    if (says("authority") || says("authentication agent"))
        return PromptFailure::NoAgent;
    if (says("Not authorized"))
        return PromptFailure::NotAuthorized;
    return PromptFailure::Other;
}

std::string shellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

std::string sudoCommand(const std::string& executable, const std::string& mode, const std::string& jobPath)
{
    return "sudo " + shellQuote(executable) + " " + mode + " " + shellQuote(jobPath);
}

}  // namespace halvora::platform
