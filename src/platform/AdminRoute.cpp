#include "platform/AdminRoute.h"

#include <unistd.h>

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
    return helperLaunch(executable, mode, jobPath, ::geteuid() == 0);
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
