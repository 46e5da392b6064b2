/*
 * Checks the profile part of a benchmark on fake drives, at two levels. Whole runs are watched
 * through their status writes, from which runWatched() gathers the stages, the progress and the
 * most transfers in flight, to be compared with the queue depths, metric keys and result rows
 * expected of raw and file mode. Other tests call a single worker directly on a prepared sub-test
 * and look at the offsets it used and the counters it left. One test lets workers hang beyond the
 * end of their run and checks that the stop flag outlives it for them.
 */
#include "FakeBenchIo.h"

#include "diagnostics/BenchEngine.h"
#include "diagnostics/BenchPlan.h"
#include "diagnostics/BenchWorker.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>

namespace halvora::test {
namespace {

using namespace diagnostics;
using namespace std::chrono_literals;

// Transfers of the profiles take long enough for every thread of a profile
// to be inside one at the same time; the sequential 4 MiB blocks take
// `blockDelay`.
std::function<std::chrono::microseconds(std::size_t)> delays(std::chrono::microseconds blockDelay)
{
    return
        [blockDelay](std::size_t length) { return length == 4 * kMiB ? blockDelay : std::chrono::microseconds(2000); };
}

// What runWatched() gathers from the status writes of one run.
struct ProfileRun {
    BenchStatus final;
    std::map<std::string, int> inFlight;  // by stage
    // Lowest and highest progress of each stage, its first write left out
    // (that one still shows where the stage before ended).
    std::map<std::string, std::pair<double, double>> progress;
    // In order of appearance; a stage that came back after another would be listed twice.
    std::vector<std::string> stages;
};

// Runs `job` and notes, for every stage, the most transfers in flight and
// the progress it began with.
ProfileRun runWatched(const BenchJob& job, FakeBenchWorld& world, FakeBenchIo& io)
{
    ProfileRun out;
    std::string stage;
    world.onWrite = [&](const BenchStatus& s) {
        // The first write of a new stage, or the final write, closes the stage before: its highest
        // count is taken once. The check for an existing entry keeps a repeated final write from
        // replacing the count with a later one.
        if (s.stage != stage || isFinalBenchState(s.state)) {
            if (!stage.empty() && !out.inFlight.count(stage))
                out.inFlight[stage] = io.takeMaxInFlight();
            if (s.stage != stage) {
                // The result is dropped, as the call only starts the count anew. This matters for
                // the very first stage, where nothing was taken above.
                io.takeMaxInFlight();
                out.stages.push_back(s.stage);
            }
            stage = s.stage;
            return;
        }
        // The first value noted for a stage becomes both its lowest and its highest, so no
        // artificial starting value can enter the range.
        auto [it, fresh] = out.progress.try_emplace(stage, s.progress, s.progress);
        it->second.first = std::min(it->second.first, s.progress);
        it->second.second = std::max(it->second.second, s.progress);
    };
    BenchEngine engine(job, world.services());
    EXPECT_FALSE(engine.run()) << engine.status().message;
    out.final = engine.status();
    return out;
}

// A sub-test moves the progress through its own share and no further.
void expectProgressWithin(const ProfileRun& run, const std::string& stage, double base, double share)
{
    auto it = run.progress.find(stage);
    ASSERT_NE(it, run.progress.end()) << stage;
    // The 1e-9 absorbs rounding in the sums of doubles. The last check demands real movement: a
    // share of 0.075 from 0.7 has to reach at least 0.7375.
    EXPECT_GE(it->second.first, base - 1e-9) << stage;
    EXPECT_LE(it->second.second, base + share + 1e-9) << stage;
    EXPECT_GE(it->second.second, base + share / 2) << stage;
}

// Which metric keys each kind of run leaves.
struct KeyRow {
    const char* key;
    bool raw;
    bool file;
};
const KeyRow kKeys[] = {
    {"curve_avg", true, false},
    {"curve_max", true, false},
    {"curve_min", true, false},
    {"curve_bad", true, false},
    {"curve_points", true, false},
    {"w_avg", false, true},
    {"w_max", false, true},
    {"w_min", false, true},
    {"r_avg", false, true},
    {"r_max", false, true},
    {"r_min", false, true},
    {"seq1m_q8_r", true, true},
    {"seq1m_q1_r", true, true},
    {"rnd4k_q32_r", true, true},
    {"rnd4k_q1_r", true, true},
    {"rnd4k_q32_iops_r", true, true},
    {"rnd4k_q1_iops_r", true, true},
    {"rnd4k_q1_lat_avg_r", true, true},
    {"rnd4k_q1_lat_p99_r", true, true},
    {"seq1m_q8_w", false, true},
    {"seq1m_q1_w", false, true},
    {"rnd4k_q32_w", false, true},
    {"rnd4k_q1_w", false, true},
    {"rnd4k_q32_iops_w", false, true},
    {"rnd4k_q1_iops_w", false, true},
    {"rnd4k_q1_lat_avg_w", false, true},
    {"rnd4k_q1_lat_p99_w", false, true},
};

// The sets must be equal, so a missing key fails as well as an additional one, and a new metric
// needs its row in kKeys. The finite check catches a rate that was divided by a time of zero.
void expectKeys(const BenchStatus& s, bool raw)
{
    std::set<std::string> expected;
    for (const KeyRow& row : kKeys)
        if (raw ? row.raw : row.file)
            expected.insert(row.key);
    std::set<std::string> present;
    for (const auto& [key, value] : s.metrics) {
        present.insert(key);
        EXPECT_TRUE(std::isfinite(value)) << key;
    }
    EXPECT_EQ(present, expected) << (raw ? "raw" : "file");
}

TEST(BenchProfiles, RawRunHasItsQueueDepthsKeysAndResults)
{
    FakeBenchWorld world;
    world.raw = std::make_shared<FakeBenchIo>(256 * kMiB);
    world.raw->delay = delays(1ms);
    ProfileRun run = runWatched(rawJob(true), world, *world.raw);
    const std::pair<const char*, int> depths[] = {{"SEQ 1 MiB · Q8 Read", 8},
                                                  {"SEQ 1 MiB · Q1 Read", 1},
                                                  {"RND 4 KiB · Q32 Read", 32},
                                                  {"RND 4 KiB · Q1 Read", 1}};
    // The four profiles share the last 0.3 of the progress equally: the third starts at 0.85 and
    // ends at 0.925. The queue depth shows as the number of transfers in flight at the same time.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run.inFlight[depths[i].first], depths[i].second) << depths[i].first;
        expectProgressWithin(run, depths[i].first, 0.7 + 0.075 * static_cast<double>(i), 0.075);
    }
    // The curve is one stage, followed by the four profiles.
    EXPECT_EQ(run.stages.size(), 5u);
    expectKeys(run.final, true);
    std::vector<std::string> ids;
    for (const auto& r : run.final.results)
        ids.push_back(r.id);
    // The ids of the results are not the metric keys: the curve's rows are called seq_ here and
    // curve_ there. The latency has a row of its own after the rate of the same profile.
    EXPECT_EQ(ids, (std::vector<std::string>{"seq_avg", "seq_max", "seq_min", "seq_bad", "seq1m_q8_r", "seq1m_q1_r",
                                             "rnd4k_q32_r", "rnd4k_q1_r", "rnd4k_q1_lat_r"}));
    const BenchResult* lat = run.final.result("rnd4k_q1_lat_r");
    ASSERT_TRUE(lat);
    EXPECT_EQ(lat->label, "RND 4 KiB · Q1 Read – latency (average / 99%)");
    EXPECT_NE(lat->value.find(" µs"), std::string::npos);
    EXPECT_NE(run.final.result("rnd4k_q32_r")->value.find(" IOPS"), std::string::npos);
    EXPECT_EQ(run.final.result("seq1m_q8_r")->value.find(" IOPS"), std::string::npos);
    // The momentary speed must not stay at its last value once the run has ended.
    EXPECT_EQ(run.final.currentMBps, 0.0);

    // Every transfer of the profiles is aligned and inside the drive, and the
    // raw run never writes.
    for (const auto& a : world.raw->accesses()) {
        EXPECT_FALSE(a.write);
        EXPECT_EQ(a.offset % 4096, 0u);
        EXPECT_LE(a.offset + a.length, 256 * kMiB);
    }
}

TEST(BenchProfiles, FileRunReadsThenWritesEachProfileWithDistinctBlocks)
{
    TempDir dir;
    FakeBenchWorld world;
    world.testFile = std::make_shared<FakeBenchIo>(64 * kMiB, 0, true);
    // 16 blocks of 70 ms: each phase takes over a second and has a sample.
    world.testFile->delay = delays(70ms);
    BenchJob job = fileJob(dir.path().string(), true);
    job.german = true;
    ProfileRun run = runWatched(job, world, *world.testFile);
    const std::vector<std::string> stages = {
        "Sequenzielles Schreiben", "Sequenzielles Lesen",      "SEQ 1 MiB · Q8 Lesen",  "SEQ 1 MiB · Q8 Schreiben",
        "SEQ 1 MiB · Q1 Lesen",    "SEQ 1 MiB · Q1 Schreiben", "RND 4 KiB · Q32 Lesen", "RND 4 KiB · Q32 Schreiben",
        "RND 4 KiB · Q1 Lesen",    "RND 4 KiB · Q1 Schreiben"};
    EXPECT_EQ(run.stages, stages);
    const int depth[] = {8, 8, 1, 1, 32, 32, 1, 1};
    // The first two stages are the sequential ones, hence the 2. Reads and writes make eight parts
    // of 0.0375, so the last starts at 0.9625 and ends at 1.0.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(run.inFlight[stages[2 + i]], depth[i]) << stages[2 + i];
        expectProgressWithin(run, stages[2 + i], 0.7 + 0.0375 * static_cast<double>(i), 0.0375);
    }
    expectKeys(run.final, false);
    EXPECT_EQ(run.final.result("w_avg")->label, "Sequenziell schreiben – Mittelwert");
    EXPECT_EQ(run.final.result("rnd4k_q1_lat_w")->label, "RND 4 KiB · Q1 Schreiben – Latenz (Mittel / 99 %)");

    // No 4 KiB unit of the sequential write repeats another, and all of
    // the file was written.
    auto units = world.testFile->writtenUnits();
    // 64 MiB hold 16384 units of 4 KiB. The full count together with no duplicates shows that no
    // content was written twice.
    EXPECT_EQ(units.size(), 64 * kMiB / 4096);
    std::set<std::size_t> distinct(units.begin(), units.end());
    EXPECT_EQ(distinct.size(), units.size());
    auto points = run.final.points;
    ASSERT_GE(points.size(), 2u);
    // The numbering starts at 1 and runs on from the write points into the read points, so an id
    // is unique across both series.
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i].id, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(points.front().series, "write");
    EXPECT_EQ(points.back().series, "read");
}

// Fills in the fields for a direct call of benchWorker and returns the same object, so it can be
// used inside that call. The deadline counts from here, so time spent between the two would be
// lost to the worker.
BenchSubTest& prepared(BenchSubTest& sub, std::size_t block, bool random, std::uint64_t region,
                       std::uint64_t blockCount, std::chrono::milliseconds runFor)
{
    sub.blockSize = block;
    sub.random = random;
    sub.regionSize = region;
    sub.blockCount = blockCount;
    sub.deadline = std::chrono::steady_clock::now() + runFor;
    return sub;
}

TEST(BenchProfiles, SequentialWorkerStaysInItsRegionAndWraps)
{
    auto io = std::make_shared<FakeBenchIo>(64 * kMiB);
    BenchSubTest sub(io, 8);
    const std::uint64_t region = 8 * kMiB;
    // Runs worker 3 of 8 on the test's own thread; the call returns when the 50 ms are over.
    benchWorker(prepared(sub, kMiB, false, region, 64, 50ms), 3);
    auto accesses = io->accesses();
    // More than 20 accesses mean that the region of 8 blocks was wrapped at least twice.
    ASSERT_GT(accesses.size(), 20u);
    // Worker 3 owns the 8 MiB from 24 MiB on. Access 7 is at 31 MiB and access 8 is back at 24
    // MiB.
    for (std::size_t i = 0; i < accesses.size(); ++i)
        EXPECT_EQ(accesses[i].offset, 3 * region + (i % 8) * kMiB) << i;
    EXPECT_EQ(sub.counters[3].load(), accesses.size());
    // The count starts at the number of workers given to the constructor, and a worker takes
    // itself off when it ends: 8 becomes 7.
    EXPECT_EQ(sub.active, 7u);
}

TEST(BenchProfiles, RandomOffsetsCoverA20TBDriveAligned)
{
    const std::uint64_t size = 20'000'000'000'000ull;
    auto io = std::make_shared<FakeBenchIo>(size);
    BenchSubTest sub(io, 1);
    benchWorker(prepared(sub, 4096, true, size, size / 4096, 30ms), 0);
    auto accesses = io->accesses();
    // The drive has 4882812500 blocks, about 12 % of them beyond 2^32, so a thousand random draws
    // practically cannot miss that part.
    ASSERT_GT(accesses.size(), 1000u);
    std::uint64_t highest = 0;
    for (const auto& a : accesses) {
        EXPECT_EQ(a.offset % 4096, 0u);
        EXPECT_LE(a.offset + 4096, size);
        highest = std::max(highest, a.offset);
    }
    // Beyond 2^32 blocks of 4 KiB (16 TiB): the draws are 64-bit.
    EXPECT_GT(highest, (std::uint64_t{1} << 32) * 4096);
}

TEST(BenchProfiles, AWorkerEndsAtItsFirstErrorAndCountsNothing)
{
    auto io = std::make_shared<FakeBenchIo>(64 * kMiB);
    io->fail = [](std::uint64_t, std::size_t) { return EIO; };
    BenchSubTest sub(io, 1);
    // With the deadline ten seconds away, a single access shows that the error ended the worker
    // and not the clock.
    benchWorker(prepared(sub, 4096, true, 64 * kMiB, 64 * kMiB / 4096, 10s), 0);
    EXPECT_EQ(io->accesses().size(), 1u);
    EXPECT_EQ(sub.counters[0].load(), 0u);
    EXPECT_TRUE(sub.latencies.empty());
    // A failing worker takes itself off the count just like one that reaches its deadline.
    EXPECT_EQ(sub.active, 0u);
}

// A drive whose transfers, once closed, hang until it is opened again, like
// a drive that stops answering in the middle of the profile test.
class GatedIo final : public BenchIo {
public:
    explicit GatedIo(std::shared_ptr<FakeBenchIo> inner) : m_inner(std::move(inner)) {}

    std::int64_t read(void* d, std::size_t n, std::uint64_t off, int& err) override
    {
        pass();
        return m_inner->read(d, n, off, err);
    }
    std::int64_t write(const void* s, std::size_t n, std::uint64_t off, int& err) override
    {
        pass();
        return m_inner->write(s, n, off, err);
    }
    // Flushing and the questions about the drive bypass the gate; only reads and writes can hang.
    bool flush() override { return m_inner->flush(); }
    bool direct() const override { return m_inner->direct(); }
    std::optional<platform::UncachedShape> shape() const override { return m_inner->shape(); }

    void close()
    {
        std::lock_guard hold(m_lock);
        m_closed = true;
    }
    // m_opened stays set from here on, which is how pass() recognises later transfers. All waiters
    // have to be woken, as several transfers can hang at once and waitForHanging() uses the same
    // condition variable.
    void open()
    {
        std::lock_guard hold(m_lock);
        m_closed = false;
        m_opened = true;
        m_changed.notify_all();
    }
    // Waits until `count` transfers hang at the closed gate.
    bool waitForHanging(int count)
    {
        // The limit turns workers that do not arrive into a failed test instead of an endless one.
        std::unique_lock hold(m_lock);
        return m_changed.wait_for(hold, 20s, [&] { return m_hanging >= count; });
    }
    // Transfers begun after the gate was opened again.
    int laterTransfers()
    {
        std::lock_guard hold(m_lock);
        return m_later;
    }

private:
    void pass()
    {
        std::unique_lock hold(m_lock);
        // Counted before the wait, so a transfer that was already hanging when the gate opened is
        // not taken for a later one.
        if (m_opened)
            ++m_later;
        if (!m_closed)
            return;
        // Counts arrivals and is not lowered on waking. The notification is for waitForHanging();
        // transfers that it wakes as well find the gate closed and sleep on.
        ++m_hanging;
        m_changed.notify_all();
        // The wait gives up m_lock, so further transfers can arrive and open() can get in.
        m_changed.wait(hold, [&] { return !m_closed; });
    }

    std::shared_ptr<FakeBenchIo> m_inner;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_closed = false;
    bool m_opened = false;
    int m_hanging = 0;
    int m_later = 0;
};

TEST(BenchProfiles, AWorkerThatWakesAfterItsRunHasEndedStillHasItsStopFlag)
{
    auto gate = std::make_shared<GatedIo>(std::make_shared<FakeBenchIo>(64 * kMiB));
    // Watches whether the flag still exists without keeping it alive.
    std::weak_ptr<const std::atomic<std::int32_t>> flag;
    {
        FakeBenchWorld world;
        BenchServices services = world.services();
        // Replaces the fake world's drive. The lambda holds its own reference to the gate, which
        // the test needs again after the engine is gone.
        services.openRaw = [gate](const std::string&) { return BenchTarget{gate, 0}; };
        // A short grace period, so the run soon gives up the workers that cannot end.
        services.stopGrace = 50ms;
        // The curve passes; the eight workers of the first profile hang.
        world.onWrite = [&](const BenchStatus& s) {
            if (s.stage.rfind("SEQ 1 MiB · Q8", 0) == 0)
                gate->close();
        };
        flag = world.stop;
        BenchEngine engine(rawJob(true), std::move(services));
        auto run = std::async(std::launch::async, [&] { return engine.run(); });
        // The stop comes only after all eight workers hang, so none of them can see it before its
        // transfer.
        ASSERT_TRUE(gate->waitForHanging(8)) << "the profile's workers never reached the drive";
        *world.stop = 1;
        ASSERT_EQ(run.wait_for(20s), std::future_status::ready) << "the hung workers hold the run";
        EXPECT_FALSE(run.get());
        EXPECT_EQ(engine.status().state, "stopped");
        world.stop.reset();
    }
    // The run, its engine and the flag's owner are gone; the given-up
    // workers still hold the flag they will look at when they wake.
    EXPECT_FALSE(flag.expired()) << "a hung worker would read a freed flag";
    gate->open();
    // At most 2000 * 10 ms = 20 s for the workers to wake and end.
    for (int i = 0; i < 2000 && !flag.expired(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(flag.expired()) << "the woken workers ended and let the flag go";
    // Read after the wait for the flag: once its last holder is gone, no worker is left that could
    // begin a transfer.
    EXPECT_EQ(gate->laterTransfers(), 0) << "a woken worker saw the stop and began no new transfer";
}

TEST(BenchProfiles, WritingWorkerStampsEveryTransfer)
{
    // Two units of 4 KiB, filled with zeros so that any byte written beyond the stamps would show.
    std::vector<unsigned char> block(8192, 0);
    stampBlock(block.data(), block.size(), 0x0102030405060708ull);
    std::uint64_t first = 0, second = 0;
    // memcpy reads the eight bytes in the machine's own byte order without regard to the alignment
    // of the buffer.
    std::memcpy(&first, block.data(), 8);
    std::memcpy(&second, block.data() + 4096, 8);
    EXPECT_EQ(first, 0x0102030405060708ull);
    EXPECT_EQ(second, first);
    // Bytes 8 and 4095 are the first and the last of the first unit behind its stamp; both must be
    // left as they were.
    EXPECT_EQ(block[8], 0);
    EXPECT_EQ(block[4095], 0);
}

}  // namespace
}  // namespace halvora::test
