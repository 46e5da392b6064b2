#pragma once

#include "diagnostics/BenchJob.h"

#include <string>

namespace halvora::diagnostics {

// One benchmark run's folder "hlvb-<UUID>" (mode 0700) in the user's
// temporary folder, with the paths of its three files.
struct BenchWorkDir {
    std::string path;   // empty when the folder could not be made
    std::string error;  // the system's description then
    std::string jobPath() const { return path + "/job.json"; }
    std::string statusPath() const { return path + "/status.json"; }
    std::string controlPath() const { return path + "/control"; }
};

BenchWorkDir createBenchWorkDir();

// Fills in the job's status and control paths of `dir`, writes "job.json"
// and the control word "run". False when a file could not be written.
bool writeBenchJobFiles(const BenchWorkDir& dir, BenchJob& job);

// Replaces the control word with "stop" in one step.
bool requestBenchStop(const std::string& controlPath);

}  // namespace halvora::diagnostics
