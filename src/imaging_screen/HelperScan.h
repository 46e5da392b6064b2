#pragma once

#include "imaging/RescueJob.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::imaging_screen {

// A process whose command line names an imaging job file.
struct HelperCandidate {
    std::int32_t pid = 0;
    std::string jobPath;

    bool operator==(const HelperCandidate&) const = default;
};

// The imaging helpers in a process list ("pid command" per line), in list
// order: lines with " --helper " and a job path ending in "job.json", not
// the launchers that wait for a password (sudo, pkexec) or a shell around
// them, and not this process itself.
std::vector<HelperCandidate> helperCandidates(std::string_view processList, std::int32_t ownPid);

// A job that a window of ours wrote: "job.json" directly in a "hlvr-…"
// work folder, whose control file is that folder's "control". Any other job
// file could point the stop word at a file that is not a control file.
bool isOwnJobLayout(const std::string& jobPath, const imaging::RescueJob& job);

}  // namespace halvora::imaging_screen
