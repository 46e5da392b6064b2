#pragma once

#include "diagnostics/BenchIo.h"
#include "diagnostics/BenchJob.h"
#include "diagnostics/BenchPlan.h"
#include "diagnostics/BenchStatus.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvora::imaging {
class AlignedBuffer;
class TimedReader;
}  // namespace halvora::imaging

namespace halvora::diagnostics {

struct BenchSubTest;

// What the engine needs of the machine. `system()` gives the real ones;
// tests replace single entries.
struct BenchServices {
    using Clock = std::chrono::steady_clock;

    // The clock of the status and control throttles. Monotonic, so a wall
    // clock set back cannot stop the status writes.
    std::function<Clock::time_point()> now;
    // Seconds since 1970 for `BenchStatus::updated`.
    std::function<double()> wallSeconds;
    // Replaces the status file in one step with `bytes`; a failure is
    // ignored (the next write tries again).
    std::function<void(const std::string& statusPath, const std::string& bytes)> writeStatusFile;
    // The whole control file, or none when it cannot be read.
    std::function<std::optional<std::string>(const std::string& controlPath)> readControlFile;
    // Opens the raw test's target read-only.
    std::function<BenchTarget(const std::string& path)> openRaw;
    // Creates the new test file for reading and writing, mode 0600; where
    // the file system keeps sparse files, with its length set to `bytes` (no
    // data written, no space taken), so that the writes do not each pay for
    // growing the file.
    std::function<BenchTarget(const std::string& path, std::uint64_t bytes)> createTestFile;
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeBytes;
    // Set to non-zero to stop the run; the helper's signal handlers set the
    // process-wide one. Read by the engine and every worker. Shared, because
    // a worker given up in a hung transfer reads it when it wakes, which
    // may be long after the run and the flag's owner have ended.
    std::shared_ptr<const std::atomic<std::int32_t>> stopFlag;
    // A read of the curve or of the test file that has not returned by then
    // is given up: the measuring point counts as failed.
    std::chrono::milliseconds hungReadLimit{15000};
    // How long a stop waits for workers stuck in a transfer before the run
    // ends without them.
    std::chrono::milliseconds stopGrace{800};

    static BenchServices system();
};

// One benchmark run: a read curve across a drive ("raw") or a write and
// read test with a test file, each optionally followed by the four-profile
// test. Reports through the status file; used by one thread at a time.
class BenchEngine {
public:
    explicit BenchEngine(BenchJob job, BenchServices services = BenchServices::system());
    ~BenchEngine();
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    // Runs the whole job; true when it ended in state "failed". Once.
    bool run();

    const BenchJob& job() const { return m_job; }
    const BenchStatus& status() const { return m_status; }

    // Writes the status, at most every 0.5 s unless forced.
    void writeStatus(bool force);
    // Puts a result in, replacing (and moving to the end) one of the same id.
    void setResult(const std::string& id, const std::string& label, const std::string& value);
    // True when the control file says "stop"; reads it at most every 0.25 s.
    bool stopRequested();

    // The four-profile test over bytes [0, size) of `io`: read, or read then
    // write for each profile, from progress `start` to 1.
    void runProfileTests(const std::shared_ptr<BenchIo>& io, std::uint64_t size, bool write, double start);

private:
    struct Stop {};
    struct Failure {
        std::string message;
    };

    std::string tr(const char* english, const char* german) const;
    bool stopFlagSet() const;
    // Raises Stop when the flag is set or the control file says "stop".
    void checkStop();
    void addPoint(const char* series, double x, double y);
    void setSpeed(const std::string& metric, const std::string& id, const char* english, const char* german,
                  double value);
    void noteCacheFallback(const BenchIo& io);

    void runRawTest();
    std::shared_ptr<BenchIo> openRawTarget(std::uint64_t& size, std::uint64_t& alignment);
    void measureCurve(const std::shared_ptr<BenchIo>& io, std::uint64_t size, std::uint64_t alignment);
    // One measuring point of the curve: its speed, or none when a read
    // failed, hung or returned nothing.
    std::optional<double> measurePoint(const std::shared_ptr<BenchIo>& io, const CurvePlan& plan, std::int64_t k,
                                       double share);
    // One timed read that stops and gives up like the run does. None when it
    // hung past the limit.
    std::optional<std::int64_t> timedRead(const std::shared_ptr<BenchIo>& io, std::size_t length, std::uint64_t offset,
                                          int& err);

    void runFileTest();
    // The write or the read phase over the whole test file.
    void sequentialPhase(const std::shared_ptr<BenchIo>& io, std::uint64_t size, bool write);
    void transferBlock(const std::shared_ptr<BenchIo>& io, std::uint64_t offset, bool write);
    // The average, maximum and minimum of the write or read phase.
    void finishPhase(bool write, std::uint64_t bytes, double seconds, const std::vector<double>& samples);

    void runSubTest(const std::shared_ptr<BenchIo>& io, std::uint64_t size, std::size_t profile, bool write,
                    double base, double share);
    // Waits for the workers, keeping the status and the stop check going;
    // gives up on workers stuck in a transfer once a stop or the deadline
    // is well past.
    void waitForWorkers(BenchSubTest& sub, std::chrono::steady_clock::time_point t0, std::chrono::seconds duration,
                        double base, double share);
    void storeSubTest(std::size_t profile, bool write, const std::string& stage, double elapsed,
                      std::uint64_t transfers, std::vector<std::uint32_t> latencies);

    BenchJob m_job;
    BenchServices m_services;
    BenchStatus m_status;
    std::optional<BenchServices::Clock::time_point> m_lastWrite;
    std::optional<BenchServices::Clock::time_point> m_lastControl;
    std::int64_t m_pointID = 0;
    std::shared_ptr<imaging::AlignedBuffer> m_buffer;
    std::unique_ptr<imaging::TimedReader> m_reader;
};

}  // namespace halvora::diagnostics
