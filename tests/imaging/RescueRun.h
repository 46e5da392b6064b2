#pragma once

#include "imaging/RescueJob.h"
#include "imaging/RescueStatus.h"
#include "platform/ChildProcess.h"
#include "support/TempDir.h"

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace halvora::test {

// One run of the real imaging helper ("halvora --helper job.json") in the
// background, the way the window drives it: through the job, status and
// control files of a work directory. Every status read is kept, so a test
// can look back at the states the run went through.
class RescueRun {
public:
    // A job for `source` with the image, mapfile, status and control files in
    // a fresh work directory, owned by the caller's user.
    explicit RescueRun(const std::string& source);
    ~RescueRun();
    RescueRun(const RescueRun&) = delete;
    RescueRun& operator=(const RescueRun&) = delete;

    imaging::RescueJob job;
    // Added to the helper's environment (a launcher's variables, say).
    std::vector<std::string> env;

    // Writes job.json and `control` into the control file (none: the file
    // stays as it is) and starts the helper.
    void start(const std::optional<std::string>& control = "run");
    // Waits for the helper to end (killed after `limit`).
    platform::ChildResult finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    bool ended() const;

    std::optional<imaging::RescueStatus> status();
    std::string control() const;
    // Replaces the control word in one step, as the window does.
    void writeControl(const std::string& word) const;
    // Polls the status until `done` holds; the last status read, or none when
    // `limit` passed or the helper ended first.
    std::optional<imaging::RescueStatus> waitFor(const std::function<bool(const imaging::RescueStatus&)>& done,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Polls `done` (about every 10 ms) while the helper runs; false when it
    // ended or `limit` passed first.
    bool waitWhileRunning(const std::function<bool()>& done, std::chrono::milliseconds limit);
    std::optional<imaging::RescueStatus> waitForState(imaging::RescueState state,
                                                      std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Every distinct status seen so far, in order.
    const std::vector<imaging::RescueStatus>& seen() const { return m_seen; }
    bool sawState(imaging::RescueState state) const;
    // True when the (last 40 lines of the) status log holds a line containing `text`.
    static bool logHas(const imaging::RescueStatus& status, const std::string& text);

    const std::filesystem::path& dir() const { return m_dir.path(); }

private:
    TempDir m_dir;
    std::future<platform::ChildResult> m_result;
    std::optional<platform::ChildResult> m_finished;
    std::vector<imaging::RescueStatus> m_seen;
};

// The mapfile's blocks of one status as block numbers of `blockSize` bytes
// ("ddrescuelog -l"); none when ddrescuelog refused the mapfile.
std::optional<std::vector<std::uint64_t>> mapfileBlocks(const std::string& mapPath, char status, int blockSize = 512);
// "ddrescuelog -t" accepts the mapfile.
bool mapfileAccepted(const std::string& mapPath, std::string* why = nullptr);

}  // namespace halvora::test
