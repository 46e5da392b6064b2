/*
 * Prepares small rescue jobs and runs the real helper on a background thread while a test polls
 * its status file. The paths in the job tie this together: the job file is written beside the
 * status file that is read back later. The helper starts in the constructor, so the job file must
 * exist before that. Its result is taken from the future once and kept.
 */
#include "HelperRun.h"

#include "support/PatternBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace halvora::test {

imaging::RescueJob helperJob(const std::filesystem::path& dir, const std::string& sourcePath)
{
    imaging::RescueJob job;
    job.sourcePath = sourcePath;
    job.imagePath = (dir / "out.img").string();
    job.mapPath = job.imagePath + ".mapfile";
    job.statusPath = (dir / "status.json").string();
    job.controlPath = (dir / "control").string();
    job.uid = ::getuid();
    job.gid = ::getgid();
    job.chunkBytes = 65536;
    job.retries = 1;
    job.sparse = true;
    job.readTimeoutSec = 5;
    return job;
}

std::filesystem::path writeJobFile(const imaging::RescueJob& job)
{
    auto path = std::filesystem::path(job.statusPath).parent_path() / "job.json";
    auto text = imaging::encode(job);
    EXPECT_TRUE(text.has_value());
    writeFile(path, text.value_or(""));
    return path;
}

void writePatternFile(const std::filesystem::path& path, std::uint64_t size)
{
    writeFile(path, patternBytes(size));
}

std::optional<imaging::RescueStatus> readStatus(const imaging::RescueJob& job)
{
    std::string bytes = readFile(job.statusPath);
    if (bytes.empty())
        return std::nullopt;
    return imaging::decodeRescueStatus(bytes);
}

bool inState(const imaging::RescueStatus& s, imaging::RescueState state)
{
    return s.state == state;
}

HelperRun::HelperRun(const std::filesystem::path& jobFile, std::vector<std::string> extraEnv,
                     std::chrono::milliseconds limit)
{
    std::vector<std::string> argv{HALVORA_EXE, "--helper", jobFile.string()};
    m_future = std::async(std::launch::async, [argv, extraEnv, limit] { return runProcess(argv, limit, extraEnv); });
}

HelperRun::~HelperRun()
{
    // The future is no longer valid once result has taken its value, and waiting on it then would
    // be undefined; finished looks at m_result first for the same reason.
    if (m_future.valid())
        m_future.wait();
}

bool HelperRun::finished() const
{
    return m_result || m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

const ChildResult& HelperRun::result()
{
    if (!m_result)
        m_result = m_future.get();
    return *m_result;
}

std::optional<imaging::RescueStatus> HelperRun::waitForStatus(
    const imaging::RescueJob& job, const std::function<bool(const imaging::RescueStatus&)>& accept,
    std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Asked before the status is read: a status written just before the helper ended is then
        // still seen in this round. In the other order it could be missed and the wait would
        // return none.
        bool ended = finished();
        auto s = readStatus(job);
        if (s && accept(*s))
            return s;
        if (ended || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace halvora::test
