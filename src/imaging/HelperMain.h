#pragma once

#include <string>

namespace halvora::imaging {

// The imaging helper's entry: reads the job file, runs the job and ends the
// process with 0 (finished or stopped), 1 (failed) or 2 (job unreadable).
[[noreturn]] void helperMain(const std::string& jobPath);

}  // namespace halvora::imaging
