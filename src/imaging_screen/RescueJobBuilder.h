#pragma once

#include "imaging/RescueJob.h"

#include <QString>

#include <cstdint>

namespace halvora::imaging_screen {

// What the start has settled for one run: the paths, the range and whether
// it resumes.
struct StartPlan {
    QString source;
    QString imagePath;
    QString mapPath;
    QString folder;  // the image's folder
    std::uint64_t rangeStart = 0;
    std::uint64_t rangeEnd = 0;  // 0: to the end of the source
    QString fsName;              // the target folder's file system
    bool resume = false;
};

// The user's options of section 3.
struct RescueOptions {
    int chunkMiB = 2;
    int retries = 1;
    bool sparse = true;
    bool reverse = false;
    int skipMiB = 0;
    int readTimeoutSec = 60;
};

// Who the job is for and where its status and control files are.
struct JobOwner {
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::int32_t windowPid = 0;  // the helper stops itself once this process is gone
    QString statusPath;
    QString controlPath;
    bool german = false;
};

// The imaging job for the helper. The stuck-read limit is clamped to
// 1…360 s: the helper refuses anything else.
imaging::RescueJob buildRescueJob(const StartPlan& plan, const RescueOptions& options, const JobOwner& owner);

}  // namespace halvora::imaging_screen
