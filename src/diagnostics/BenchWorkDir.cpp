/*
 * Sets up the folder through which a benchmark run is steered, writing its files as the process's
 * real user and group. A caller makes the folder, checks that its path is not empty, then writes
 * the job files; a stop is asked for later through the control path.
 */
#include "diagnostics/BenchWorkDir.h"

#include "platform/UserFiles.h"
#include "platform/WorkDir.h"

namespace halvora::diagnostics {

namespace {

platform::UserId self()
{
    return {platform::realUserId(), platform::realGroupId()};
}

}  // namespace

BenchWorkDir createBenchWorkDir()
{
    auto made = platform::createWorkDir(platform::temporaryDirectory(), "hlvb-");
    if (!made)
        return {{}, made.error().text()};
    return {*made, {}};
}

bool writeBenchJobFiles(const BenchWorkDir& dir, BenchJob& job)
{
    job.statusPath = dir.statusPath();
    job.controlPath = dir.controlPath();
    // The control word goes first: if it cannot be written, && skips the job file, so no new job
    // appears without its "run".
    return platform::replaceFileAsUser(self(), dir.controlPath(), "run", false) &&
           platform::replaceFileAsUser(self(), dir.jobPath(), encodeBenchJob(job), false);
}

bool requestBenchStop(const std::string& controlPath)
{
    return platform::replaceFileAsUser(self(), controlPath, "stop", false);
}

}  // namespace halvora::diagnostics
