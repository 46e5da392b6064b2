/*
 * Times each benchmark profile against an already open target and turns the outcome into metrics
 * and result lines. runProfileTests goes through the profile table and gives each sub-test its
 * slice of the progress range. runSubTest fills a shared BenchSubTest, starts detached workers on
 * it and waits in waitForWorkers, which also publishes progress and passes on a stop. storeSubTest
 * then computes the figures; a stop leaves by throwing Stop before that, so a half-run sub-test
 * stores nothing.
 */
#include "diagnostics/BenchEngine.h"

#include "diagnostics/BenchFormat.h"
#include "diagnostics/BenchPlan.h"
#include "diagnostics/BenchWorker.h"

#include <algorithm>
#include <thread>

namespace halvora::diagnostics {

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(250);
// Past the deadline, a worker stuck in a transfer of a hung drive is left
// behind after this long; the sub-test counts what the others did.
constexpr auto kOverrun = std::chrono::seconds(2);

}  // namespace

void BenchEngine::runProfileTests(const std::shared_ptr<BenchIo>& io, std::uint64_t size, bool write, double start)
{
    const std::size_t directions = write ? 2 : 1;
    // The progress left after start is split evenly, and the 4.0 has to agree with the number of
    // entries in kBenchProfiles. With start 0.7 and reads alone, each sub-test gets 0.3 / 4 =
    // 0.075.
    const double share = (1.0 - start) / (4.0 * static_cast<double>(directions));
    std::size_t done = 0;
    for (std::size_t profile = 0; profile < std::size(kBenchProfiles); ++profile) {
        for (std::size_t d = 0; d < directions; ++d) {
            checkStop();
            runSubTest(io, size, profile, d == 1, start + static_cast<double>(done) * share, share);
            ++done;
        }
    }
}

void BenchEngine::runSubTest(const std::shared_ptr<BenchIo>& io, std::uint64_t size, std::size_t profileIndex,
                             bool write, double base, double share)
{
    const BenchProfile& profile = kBenchProfiles[profileIndex];
    const std::string stage = std::string(profile.label) + (write ? tr(" Write", " Schreiben") : tr(" Read", " Lesen"));
    m_status.stage = stage;
    m_status.currentMBps = 0;
    writeStatus(true);

    // A job value below 2, zero and negative ones included, still gives a two-second run.
    const auto duration = std::chrono::seconds(std::max<std::int64_t>(m_job.seconds, 2));
    auto sub = std::make_shared<BenchSubTest>(io, profile.threads);
    const std::uint64_t block = profile.blockSize;
    sub->blockSize = profile.blockSize;
    sub->write = write;
    sub->random = profile.random;
    sub->record = profile.random && profile.threads == 1;
    // Each thread's share of the target in whole blocks, but at least one block. For size 1000, 3
    // threads and block 100, 1000 / 3 = 333 rounds down to 300.
    sub->regionSize = std::max<std::uint64_t>(block, size / profile.threads / block * block);
    sub->blockCount = block > size ? 1 : size / block;
    sub->stopFlag = m_services.stopFlag;
    const auto t0 = std::chrono::steady_clock::now();
    sub->deadline = t0 + duration;
    // Each lambda copies the shared pointer, so the sub-test stays alive for a worker that
    // outlasts this function. The fields above must be set before the first thread starts, since
    // workers may read them from then on.
    for (std::size_t i = 0; i < profile.threads; ++i)
        std::thread([sub, i] { benchWorker(*sub, i); }).detach();

    waitForWorkers(*sub, t0, duration, base, share);
    // The second check catches a stop that came after the last pass of the wait loop.
    if (sub->stop || stopFlagSet())
        throw Stop{};
    const double elapsed = secondsSince(t0);
    const std::uint64_t transfers = sub->transfers();
    std::vector<std::uint32_t> latencies;
    {
        // A worker left behind after the deadline may still be using the sub-test, so the vector
        // is taken out under its lock.
        std::lock_guard<std::mutex> hold(sub->lock);
        latencies = std::move(sub->latencies);
    }
    storeSubTest(profileIndex, write, stage, elapsed, transfers, std::move(latencies));
}

void BenchEngine::waitForWorkers(BenchSubTest& sub, std::chrono::steady_clock::time_point t0,
                                 std::chrono::seconds duration, double base, double share)
{
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
    while (!sub.waitAll(kWaitSlice)) {
        const auto now = std::chrono::steady_clock::now();
        // Halfway through a sub-test with base 0.7 and share 0.075 this gives 0.7375. The inner
        // limit of 1.0 keeps an overrun from reaching into the next sub-test's slice.
        m_status.progress = std::clamp(
            base + std::min(1.0, secondsSince(t0) / static_cast<double>(duration.count())) * share, 0.0, 1.0);
        writeStatus(false);
        // Set on the first pass that sees the stop and then left alone, so the grace period is not
        // restarted by later passes.
        if (!stoppedAt && (stopFlagSet() || stopRequested())) {
            sub.stop = true;
            stoppedAt = now;
        }
        // A hung transfer never holds the run: a stop ends it soon, and the
        // deadline a little later.
        if (stoppedAt && now - *stoppedAt >= m_services.stopGrace)
            return;
        if (now >= sub.deadline + kOverrun)
            return;
    }
}

void BenchEngine::storeSubTest(std::size_t profileIndex, bool write, const std::string& stage, double elapsed,
                               std::uint64_t transfers, std::vector<std::uint32_t> latencies)
{
    // Without a transfer or measurable time the metrics get no entry at all, rather than a zero.
    if (elapsed <= 0 || transfers == 0)
        return;
    const BenchProfile& profile = kBenchProfiles[profileIndex];
    const std::string id(profile.id);
    const std::string suffix = write ? "_w" : "_r";
    // Decimal megabytes: 22300 transfers of 4096 bytes in 2 s are 45.7 MB/s, and 11150 IOPS below.
    const double mbps = static_cast<double>(profile.blockSize) * static_cast<double>(transfers) / 1e6 / elapsed;
    m_status.metrics[id + suffix] = mbps;
    if (profile.random) {
        const double iops = static_cast<double>(transfers) / elapsed;
        m_status.metrics[id + "_iops" + suffix] = iops;
        setResult(id + suffix, stage, formatMBpsAndIops(mbps, iops));
    } else {
        setResult(id + suffix, stage, formatMBps(mbps));
    }
    if (!latencies.empty()) {
        // The percentile is picked by position, so the order matters: of 150 samples, p99Index
        // takes index 148.
        std::sort(latencies.begin(), latencies.end());
        double sum = 0;
        for (std::uint32_t v : latencies)
            sum += v;
        const double average = sum / static_cast<double>(latencies.size());
        const double p99 = latencies[p99Index(latencies.size())];
        m_status.metrics[id + "_lat_avg" + suffix] = average;
        m_status.metrics[id + "_lat_p99" + suffix] = p99;
        setResult(id + "_lat" + suffix, stage + " – " + tr("latency (average / 99%)", "Latenz (Mittel / 99 %)"),
                  formatLatency(average, p99));
    }
    writeStatus(true);
}

}  // namespace halvora::diagnostics
