/*
 * Runs the imaging helper as a child process on a background thread and lets a test steer and
 * watch it through files. The job is adjusted first, then start() writes it out and launches the
 * helper; after that the waiting methods poll the status file and writeControl() sends commands.
 * finish() collects the exit result once and keeps it for later calls. Each successful status read
 * also feeds the history that sawState() searches. The free functions at the end question a
 * mapfile through ddrescuelog.
 */
#include "RescueRun.h"

#include "HelperJob.h"

#include "support/RunProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <sstream>
#include <thread>

namespace halvora::test {

using namespace std::chrono_literals;

RescueRun::RescueRun(const std::string& source)
{
    job = helperJob(m_dir.path(), source);
    job.imagePath = (m_dir / "rescue.img").string();
    job.mapPath = job.imagePath + ".mapfile";
    job.sparse = false;
}

RescueRun::~RescueRun()
{
    // A test that gave up half-way must not leave a helper behind that
    // still holds the failing drive.
    if (m_result.valid() && !m_finished) {
        writeControl("stop");
        finish(20s);
    }
}

// Job and control word are on disk before the launch, so later changes to `job` do not reach the
// helper. Meant for one call per object, as finish() keeps the first result.
void RescueRun::start(const std::optional<std::string>& control)
{
    auto jobFile = writeJobFile(job);
    if (control)
        writeControl(*control);
    std::vector<std::string> argv = {HALVORA_EXE, "--helper", jobFile.string()};
    // The async policy is required: a deferred task would never report ready to ended(). argv and
    // env are copied, so the thread touches no members.
    m_result = std::async(std::launch::async, [argv, env = env] {
        platform::ChildOptions options;
        options.limit = 90s;
        options.extraEnv = env;
        return platform::runChild(argv, options);
    });
}

// Past `limit` this asks the helper to stop, then waits for the child without a further limit of
// its own. A run that was never started gives a default result.
platform::ChildResult RescueRun::finish(std::chrono::milliseconds limit)
{
    if (m_finished)
        return *m_finished;
    if (!m_result.valid())
        return {};
    if (m_result.wait_for(limit) != std::future_status::ready) {
        writeControl("stop");
        m_result.wait();
    }
    // get() empties the future, hence the stored copy that ended() and repeated calls rely on.
    m_finished = m_result.get();
    // One last read, so the closing state enters the history even if nobody was polling.
    status();
    return *m_finished;
}

bool RescueRun::ended() const
{
    return m_finished || (m_result.valid() && m_result.wait_for(0s) == std::future_status::ready);
}

std::optional<imaging::RescueStatus> RescueRun::status()
{
    auto s = imaging::decodeRescueStatus(readFile(job.statusPath));
    // Only neighbouring repeats are dropped: reads of A, A, B, A are kept as A, B, A.
    if (s && (m_seen.empty() || !(m_seen.back() == *s)))
        m_seen.push_back(*s);
    return s;
}

std::string RescueRun::control() const
{
    std::string word = readFile(job.controlPath);
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
        word.pop_back();
    return word;
}

void RescueRun::writeControl(const std::string& word) const
{
    std::filesystem::path tmp = job.controlPath + ".tmp";
    writeFile(tmp, word);
    std::error_code ec;
    // Renaming within one directory swaps the file whole, so the helper cannot read a half-written
    // word.
    std::filesystem::rename(tmp, job.controlPath, ec);
}

std::optional<imaging::RescueStatus> RescueRun::waitFor(const std::function<bool(const imaging::RescueStatus&)>& done,
                                                        std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Taken before the status is read. The other way round, a helper that wrote its last
        // status and exited in between would be missed.
        bool over = ended();
        auto s = status();
        if (s && done(*s))
            return s;
        if (over || std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

bool RescueRun::waitWhileRunning(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (ended() || std::chrono::steady_clock::now() >= until)
            return false;
        // Called only to record the status in the history.
        status();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::optional<imaging::RescueStatus> RescueRun::waitForState(imaging::RescueState state,
                                                             std::chrono::milliseconds limit)
{
    return waitFor([state](const imaging::RescueStatus& s) { return s.state == state; }, limit);
}

// Knows only what some poll caught; a state that came and went between two reads is absent.
bool RescueRun::sawState(imaging::RescueState state) const
{
    for (const auto& s : m_seen)
        if (s.state == state)
            return true;
    return false;
}

bool RescueRun::logHas(const imaging::RescueStatus& status, const std::string& text)
{
    for (const auto& e : status.log)
        if (e.text.find(text) != std::string::npos)
            return true;
    return false;
}

// An empty list means no block has that status, while nullopt means the command failed. With
// 512-byte blocks, number 8 starts at byte 4096.
std::optional<std::vector<std::uint64_t>> mapfileBlocks(const std::string& mapPath, char status, int blockSize)
{
    auto r = runProcess(
        {"timeout", "30", "ddrescuelog", "-b", std::to_string(blockSize), std::string("-l") + status, mapPath}, 60s);
    if (r.exitCode != 0)
        return std::nullopt;
    std::vector<std::uint64_t> blocks;
    std::istringstream in(r.out);
    std::uint64_t n = 0;
    while (in >> n)
        blocks.push_back(n);
    return blocks;
}

bool mapfileAccepted(const std::string& mapPath, std::string* why)
{
    auto r = runProcess({"timeout", "30", "ddrescuelog", "-t", mapPath}, 60s);
    if (why)
        *why = r.out + r.err;
    return r.exitCode == 0;
}

}  // namespace halvora::test
