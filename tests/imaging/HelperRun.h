#pragma once

#include "imaging/RescueJob.h"
#include "imaging/RescueStatus.h"
#include "support/RunProcess.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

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

// The real helper ("halvora --helper <job>") running in the background.
class HelperRun {
public:
    explicit HelperRun(const std::filesystem::path& jobFile, std::vector<std::string> extraEnv = {},
                       std::chrono::milliseconds limit = std::chrono::seconds(60));
    ~HelperRun();
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    // Polls the status file every 20 ms until `accept` takes one; none when
    // `limit` passes or the helper ends first without such a status.
    std::optional<imaging::RescueStatus> waitForStatus(const imaging::RescueJob& job,
                                                       const std::function<bool(const imaging::RescueStatus&)>& accept,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool finished() const;
    // Waits for the helper's end.
    const ChildResult& result();

private:
    std::future<ChildResult> m_future;
    std::optional<ChildResult> m_result;
};

bool inState(const imaging::RescueStatus& s, imaging::RescueState state);

}  // namespace halvora::test
