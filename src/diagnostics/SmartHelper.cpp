/*
 * Gets smartctl's raw output for one disk, from both sides of the step to administrator rights.
 * smartHelperReader builds the function that launches the program with `--smart`, and
 * smartHelperAnswer does the reading in that mode.
 */
#include "diagnostics/SmartHelper.h"

#include "platform/AdminRoute.h"
#include "platform/ChildProcess.h"
#include "platform/SysfsDrive.h"

namespace halvora::diagnostics {

std::optional<std::string> smartHelperAnswer(const std::string& diskName, const std::filesystem::path& sysfsRoot,
                                             const std::vector<std::string>& places, std::chrono::milliseconds budget)
{
    // The name reaches smartctl as "/dev/<name>" under root: only a disk the
    // kernel lists may get there.
    if (!platform::isWholeDiskName(diskName, sysfsRoot))
        return std::nullopt;
    auto smartctl = findSmartctl(places);
    // A relative path would be resolved against the current folder, so only an absolute one is run
    // as root.
    if (!smartctl || !smartctl->starts_with('/'))
        return std::nullopt;
    SmartctlRun run = runSmartctl(*smartctl, diskName, budget);
    if (!run.answer)
        return std::nullopt;
    return std::move(run.answerText);
}

// The returned function owns its copy of the path, so it may outlive the caller's string. Partial
// output is dropped: a timeout or a non-zero exit gives none even when text arrived.
AdminSmartReader smartHelperReader(std::string executable)
{
    return [executable = std::move(executable)](const std::string& diskName) -> std::optional<std::string> {
        platform::HelperLaunch launch = platform::helperLaunch(executable, "--smart", diskName);
        platform::ChildOptions options;
        options.limit = std::chrono::seconds(180);
        options.killGrace = std::chrono::seconds(2);
        platform::ChildResult result = platform::runChild(launch.argv, options);
        if (!result.started || result.timedOut || result.exitCode != 0 || result.out.empty())
            return std::nullopt;
        return std::move(result.out);
    };
}

}  // namespace halvora::diagnostics
