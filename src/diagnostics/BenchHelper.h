#pragma once

#include "diagnostics/BenchJob.h"
#include "helper/HelperFrame.h"
#include "platform/UserId.h"

#include <optional>
#include <string>

namespace halvora::diagnostics {

// The benchmark helper's mode (`--bench <job.json>`): the job is a BenchJob;
// the work ends with 0 (finished or stopped), 1 (failed) or 2 (refused).
// Started with root rights it opens the drive as root and then gives root up
// for good, so everything else runs as the launching user.
helper::HelperMode benchHelperMode(const std::string& jobPath);

// Why a helper started with root rights for `user` must not run this job,
// in the job's language; none when it may. With root it runs only the raw
// read test, and its status and control files must be the ones of the job
// file's own folder, a real folder of `user` that only `user` may enter.
std::optional<std::string> benchJobRefusal(const BenchJob& job, const std::string& jobPath,
                                           const platform::UserId& user);

}  // namespace halvora::diagnostics
