/*
 * Merges the settled plan, the user's options and the owner's data into one job by plain copying,
 * apart from the chunk size and the timeout.
 */
#include "imaging_screen/RescueJobBuilder.h"

#include <algorithm>

namespace halvora::imaging_screen {

imaging::RescueJob buildRescueJob(const StartPlan& plan, const RescueOptions& options, const JobOwner& owner)
{
    imaging::RescueJob job;
    job.sourcePath = plan.source.toStdString();
    job.imagePath = plan.imagePath.toStdString();
    job.mapPath = plan.mapPath.toStdString();
    job.statusPath = owner.statusPath.toStdString();
    job.controlPath = owner.controlPath.toStdString();
    job.uid = owner.uid;
    job.gid = owner.gid;
    // Widening comes before the shift: 2 MiB becomes 2097152, and 2048 MiB would already overflow
    // a 32-bit int.
    job.chunkBytes = static_cast<std::int64_t>(options.chunkMiB) << 20;
    job.retries = options.retries;
    job.sparse = options.sparse;
    job.resume = plan.resume;
    job.german = owner.german;
    job.rangeStart = plan.rangeStart;
    job.rangeEnd = plan.rangeEnd;
    job.reverse = options.reverse;
    job.skipMiB = options.skipMiB;
    job.ownerPID = owner.windowPid;
    // A timeout of 0 becomes 1, and 500 becomes 360.
    job.readTimeoutSec = std::clamp(options.readTimeoutSec, 1, 360);
    return job;
}

}  // namespace halvora::imaging_screen
