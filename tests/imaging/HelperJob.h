#pragma once

#include "imaging/RescueJob.h"
#include "imaging/RescueStatus.h"

#include <filesystem>
#include <optional>
#include <string>

namespace halvora::test {

// A job for a small run in `dir`: image "out.img" with its mapfile, status
// and control files beside it, owned by this process's user.
imaging::RescueJob helperJob(const std::filesystem::path& dir, const std::string& sourcePath);
// Writes the job as "job.json" in the folder of its status file and returns
// that path.
std::filesystem::path writeJobFile(const imaging::RescueJob& job);
// A file of `size` bytes whose every 512-byte sector differs from the others.
void writePatternFile(const std::filesystem::path& path, std::uint64_t size);
// The status file's record, if it is there and decodes.
std::optional<imaging::RescueStatus> readStatus(const imaging::RescueJob& job);

}  // namespace halvora::test
