#pragma once

#include "diagnostics/BenchJob.h"
#include "platform/UserId.h"

#include <optional>
#include <string>

namespace halvora::diagnostics {

// The "--bench" helper: reads the job file, runs the benchmark and ends the
// process (0 finished or stopped, 1 failed, 2 job unreadable or refused).
[[noreturn]] void benchMain(const std::string& jobPath);

// Why a helper started with root rights for `user` must not run this job,
// in the job's language; none when it may. With root it runs only the raw
// read test, and its status and control files must be the ones of the job
// file's own folder, a real folder of `user` that only `user` may enter.
std::optional<std::string> benchJobRefusal(const BenchJob& job, const std::string& jobPath,
                                           const platform::UserId& user);

}  // namespace halvora::diagnostics
