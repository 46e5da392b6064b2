/*
 * Tests the frame around the measurements of BenchEngine: when status is written, how results are
 * kept, how the stop word is read and how a run ends. A FakeBenchWorld supplies the services, so
 * the target is in memory, written statuses pile up in a list and the clock can be moved by hand.
 * A test sets up the world first, builds an engine from its services, runs it or calls one method,
 * then compares the engine's own status with what was written. A return value of true from run()
 * means the run failed; stopped and finished runs both give false.
 */
#include "FakeBenchIo.h"

#include "diagnostics/BenchEngine.h"
#include "diagnostics/BenchPlan.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace halvora::test {
namespace {

using namespace diagnostics;
using namespace std::chrono_literals;

// Empty when nothing has been written, and also when the last text cannot be decoded, so callers
// assert on it before use.
std::optional<BenchStatus> lastWritten(const FakeBenchWorld& world)
{
    if (world.writes.empty())
        return std::nullopt;
    return decodeBenchStatus(world.writes.back());
}

TEST(BenchEngineFrame, StatusThrottleCountsEveryAttemptOnTheMonotonicClock)
{
    FakeBenchWorld world;
    world.useRealClock = false;
    double wall = 1790000000.0;
    // Every reading lies another 20 minutes further back, so a throttle measured on this clock
    // would see negative intervals and block the unforced writes.
    BenchServices services = world.services();
    // A wall clock set back an hour must not stop the writes.
    services.wallSeconds = [&wall] { return wall -= 1200.0; };
    BenchEngine engine(rawJob(), services);
    engine.writeStatus(false);
    EXPECT_EQ(world.writes.size(), 1u);
    world.clock += 300ms;
    engine.writeStatus(false);
    EXPECT_EQ(world.writes.size(), 1u) << "unforced writes 0.3 s apart write once";
    engine.writeStatus(true);
    EXPECT_EQ(world.writes.size(), 2u) << "a forced write right after writes again";
    // Times since the start: written at 0 ms, skipped at 300, forced at 300, skipped at 700
    // because the forced write is only 400 ms old, written at 800 when it is 500 ms old. The
    // skipped call at 700 does not restart the interval, or the one at 800 would be skipped too.
    world.clock += 400ms;
    engine.writeStatus(false);
    EXPECT_EQ(world.writes.size(), 2u) << "the forced write counts for the throttle";
    world.clock += 100ms;
    engine.writeStatus(false);
    EXPECT_EQ(world.writes.size(), 3u);
    auto s = lastWritten(world);
    ASSERT_TRUE(s);
    // Holds only if the latest reading of the wall clock went into the last write, as another
    // reading would have moved the variable on.
    EXPECT_EQ(s->updated, wall);
    EXPECT_EQ(s->state, "starting");
}

TEST(BenchEngineFrame, SetResultReplacesAndMovesToTheEnd)
{
    FakeBenchWorld world;
    BenchEngine engine(rawJob(), world.services());
    engine.setResult("seq_avg", "Sequential read – average", "1.0 MB/s");
    engine.setResult("seq_max", "Sequential read – maximum", "2.0 MB/s");
    engine.setResult("seq_avg", "Sequential read – average", "3.0 MB/s");
    // The list went from avg, max to max, avg: setting an id again drops the old entry and appends
    // the new one, so there is never a second entry for it.
    const auto& r = engine.status().results;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].id, "seq_max");
    EXPECT_EQ(r[1], (BenchResult{"seq_avg", "Sequential read – average", "3.0 MB/s"}));
}

TEST(BenchEngineFrame, ControlWordStopsOnlyWhenExactlyStop)
{
    struct Row {
        const char* name;
        std::optional<std::string> content;
        bool stops;
    };
    // White space around the word is ignored, but case, further letters, a stray byte or a second
    // word make it something other than a stop. A file that does not exist counts as no request.
    const Row rows[] = {
        {"stop", std::string("stop"), true},
        {"spaces and line end", std::string(" stop\n"), true},
        {"CRLF and tab", std::string("\tstop\r\n"), true},
        {"capital", std::string("Stop"), false},
        {"longer word", std::string("stopp"), false},
        {"run", std::string("run"), false},
        {"empty", std::string(""), false},
        {"invalid UTF-8", std::string("stop\xff"), false},
        {"two words", std::string("stop stop"), false},
        {"missing file", std::nullopt, false},
    };
    for (const Row& row : rows) {
        // A new world and engine for each row, because an engine that has just read the control
        // file would not read it again on a frozen clock.
        FakeBenchWorld world;
        world.useRealClock = false;
        world.control = row.content;
        BenchEngine engine(rawJob(), world.services());
        EXPECT_EQ(engine.stopRequested(), row.stops) << row.name;
    }
}

TEST(BenchEngineFrame, ControlIsReadAtMostEveryQuarterSecond)
{
    FakeBenchWorld world;
    world.useRealClock = false;
    world.control = "run";
    BenchEngine engine(rawJob(), world.services());
    EXPECT_FALSE(engine.stopRequested());
    world.control = "stop";
    world.clock += 200ms;
    EXPECT_FALSE(engine.stopRequested()) << "within 0.25 s the file is not read again";
    EXPECT_EQ(world.controlReads, 1);
    // Now exactly 250 ms after the first read, which is enough: the limit itself already allows
    // the next read.
    world.clock += 50ms;
    EXPECT_TRUE(engine.stopRequested());
    EXPECT_EQ(world.controlReads, 2);
}

TEST(BenchEngineFrame, EveryStageChangePointAndTheEndAreWritten)
{
    FakeBenchWorld world;
    world.useRealClock = false;  // a frozen clock: unforced writes after the first never pass
    world.raw = std::make_shared<FakeBenchIo>(256 * kMiB);
    BenchJob job = rawJob();
    job.positions = 4;
    BenchEngine engine(job, world.services());
    // With the clock frozen, a status that the engine did not force would be absent from the list,
    // so the exact count below shows which moments are forced.
    EXPECT_FALSE(engine.run());
    std::vector<BenchStatus> seen;
    for (const auto& w : world.writes) {
        auto s = decodeBenchStatus(w);
        ASSERT_TRUE(s) << w;
        seen.push_back(*s);
    }
    // running, the curve's stage, four points, the curve's results, the end.
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].state, "running");
    EXPECT_EQ(seen[0].stage, "");
    EXPECT_EQ(seen[1].stage, "Sequential read across the drive");
    // The point statuses are numbers 2 to 5 and hold 1, 2, 3 and 4 points: one write per point,
    // made after the point was added.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(seen[2 + k].points.size(), k + 1);
    EXPECT_TRUE(seen[6].metric("curve_points"));
    EXPECT_EQ(seen[7].state, "finished");
    EXPECT_EQ(seen[7].progress, 1.0);
    // The last text written has to carry the whole final status, so a reader of it sees the same
    // as the engine.
    EXPECT_EQ(seen[7], engine.status());
}

TEST(BenchEngineFrame, StopBeforeTheFirstMeasurementEndsStoppedWithNothingMeasured)
{
    FakeBenchWorld world;
    // The word is there before run() starts, so the engine has to look for it before the first
    // read; the empty access list proves that it did.
    world.control = "stop";
    world.raw = std::make_shared<FakeBenchIo>(256 * kMiB);
    BenchEngine engine(rawJob(true), world.services());
    EXPECT_FALSE(engine.run());
    EXPECT_EQ(engine.status().state, "stopped");
    EXPECT_EQ(engine.status().progress, 0.0);
    EXPECT_TRUE(engine.status().points.empty());
    EXPECT_EQ(engine.status().message, "");
    EXPECT_TRUE(world.raw->accesses().empty());
}

TEST(BenchEngineFrame, AFailingRangeGivesAZeroPointAndTheCurveGoesOn)
{
    FakeBenchWorld world;
    world.raw = std::make_shared<FakeBenchIo>(1024 * kMiB);
    BenchJob job = rawJob();
    job.positions = 4;
    // Plans the same curve as the engine, with the same size and number of positions, to learn
    // where the second point begins.
    CurvePlan plan = planCurve(1024 * kMiB, 4096, 4, 16);
    const std::uint64_t bad = plan.offset(1);
    // Only the read that starts 4 MiB into the second range fails. Reads before it succeed, and
    // still the point counts as zero instead of getting a speed from the part that worked.
    world.raw->fail = [bad](std::uint64_t off, std::size_t) { return off == bad + 4 * kMiB ? EIO : 0; };
    BenchEngine engine(job, world.services());
    EXPECT_FALSE(engine.run());
    const BenchStatus& s = engine.status();
    EXPECT_EQ(s.state, "finished");
    ASSERT_EQ(s.points.size(), 4u);
    EXPECT_EQ(s.points[1].y, 0.0);
    // The place of a point is its byte offset in units of 1e9 bytes, and a failed point keeps its
    // place.
    EXPECT_DOUBLE_EQ(s.points[1].x, static_cast<double>(bad) / 1e9);
    EXPECT_GT(s.points[2].y, 0.0);
    EXPECT_GT(s.points[3].y, 0.0);
    EXPECT_EQ(s.metric("curve_bad"), 1.0);
    // The failed point is included here, so 1 bad of 4 points leaves 3 with a speed.
    EXPECT_EQ(s.metric("curve_points"), 4.0);
    ASSERT_TRUE(s.result("seq_bad"));
    EXPECT_EQ(s.result("seq_bad")->value, "1 / 4");
    // The points after the failure read from their own start on.
    auto reads = world.raw->accesses();
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [&](const auto& a) { return a.offset == plan.offset(2); }));
}

TEST(BenchEngineFrame, ACurveWithoutAnyReadablePointHasNoSpeeds)
{
    FakeBenchWorld world;
    world.raw = std::make_shared<FakeBenchIo>(128 * kMiB);
    world.raw->fail = [](std::uint64_t, std::size_t) { return EIO; };
    BenchEngine engine(rawJob(), world.services());
    // Unreadable ranges are a finding and not a failure of the run, even if nothing could be read.
    EXPECT_FALSE(engine.run());
    const BenchStatus& s = engine.status();
    EXPECT_EQ(s.metric("curve_bad"), s.metric("curve_points"));
    // Speeds are left out instead of being reported as zero, which would look like a measured
    // value.
    for (const char* key : {"curve_avg", "curve_max", "curve_min"})
        EXPECT_FALSE(s.metric(key)) << key;
    for (const char* id : {"seq_avg", "seq_max", "seq_min"})
        EXPECT_FALSE(s.result(id)) << id;
    EXPECT_TRUE(s.result("seq_bad"));
}

TEST(BenchEngineFrame, RawSetUpFailuresWithTheirTexts)
{
    struct Row {
        const char* name;
        bool german;
        int openError;  // 0: the target opens
        std::uint64_t size;
        bool regular;
        bool noShape;
        const char* message;  // empty: the run finishes
    };
    // The system's error text stays English in the German rows; only the words around it and the
    // hint change. The row of unknown size also has a size of 1, so it shows that the shape is
    // asked for before the size is judged. The limit is inclusive: 64 MiB less one byte is
    // refused, 64 MiB runs.
    const Row rows[] = {
        {"no rights", false, EACCES, 0, false, false,
         "Cannot open device: /dev/sdz: Permission denied – Reading a drive needs administrator rights; a sandbox or "
         "a security policy (AppArmor, SELinux) may also refuse raw devices."},
        {"no rights, German", true, EPERM, 0, false, false,
         "Gerät lässt sich nicht öffnen: /dev/sdz: Operation not permitted – Ein Laufwerk lässt sich nur mit "
         "Administratorrechten lesen; auch eine Sandbox oder eine Sicherheitsrichtlinie (AppArmor, SELinux) kann "
         "Rohgeräte sperren."},
        {"busy", false, EBUSY, 0, false, false,
         "Cannot open device: /dev/sdz: Device or resource busy – The device is busy."},
        {"busy, German", true, EBUSY, 0, false, false,
         "Gerät lässt sich nicht öffnen: /dev/sdz: Device or resource busy – Das Gerät ist belegt."},
        {"missing: no hint", false, ENOENT, 0, false, false, "Cannot open device: /dev/sdz: No such file or directory"},
        {"size unknown", false, 0, 1, false, true, "Cannot determine the drive size."},
        {"size unknown, German", true, 0, 1, false, true, "Größe des Laufwerks nicht ermittelbar."},
        {"file one byte short of 64 MiB", false, 0, 64 * kMiB - 1, true, false, "The drive is too small for the test."},
        {"drive too small, German", true, 0, 32 * kMiB, false, false, "Das Laufwerk ist für den Test zu klein."},
        {"file of exactly 64 MiB", false, 0, 64 * kMiB, true, false, ""},
    };
    for (const Row& row : rows) {
        FakeBenchWorld world;
        world.rawError = row.openError;
        // With an open error there is no target at all, and the world hands out the error instead.
        if (!row.openError) {
            world.raw = std::make_shared<FakeBenchIo>(row.size, 512, row.regular);
            world.raw->noShape = row.noShape;
        }
        BenchJob job = rawJob();
        job.german = row.german;
        BenchEngine engine(job, world.services());
        const bool failed = engine.run();
        EXPECT_EQ(failed, *row.message != '\0') << row.name;
        EXPECT_EQ(engine.status().message, row.message) << row.name;
        // The outcome also has to reach the written status, since a set-up failure comes before
        // any measurement could write one.
        auto last = lastWritten(world);
        ASSERT_TRUE(last) << row.name;
        EXPECT_EQ(last->state, *row.message ? "failed" : "finished") << row.name;
    }
}

}  // namespace
}  // namespace halvora::test
