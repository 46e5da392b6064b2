/*
 * Runs the engine inside the test process on a disk whose reads can be made to hang, and checks
 * that such a read holds up neither a stop nor the rest of the curve. The engine runs on a second
 * thread where the test has to act meanwhile: it waits for a hung read, raises the shared stop
 * flag and measures how long the run still takes. The other test shortens the limit for a hung
 * read and lets the run go on to its end.
 */
#include "diagnostics/BenchEngine.h"
#include "diagnostics/BenchPlan.h"
#include "support/FaultDiskFixture.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace halvora::test {
namespace {

using namespace diagnostics;
using namespace std::chrono_literals;

class BenchOnAFailingDrive : public FaultDiskFixture {
protected:
    void SetUp() override
    {
        mountFaultDisk(64 * kMiB);
        // A skip or a failed ASSERT in mountFaultDisk leaves only that function, so the outcome is
        // checked here before m_disk is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        job = {"raw",
               m_disk->devicePath().string(),
               16,
               4,
               2,
               false,
               (m_dir / "status.json").string(),
               (m_dir / "control").string(),
               false};
        services = BenchServices::system();
        // The fixture keeps a reference to the same flag; storing 1 in it stops a run.
        services.stopFlag = stop;
    }

    // The stage of the last status the engine wrote. The file is replaced
    // in one step, so unlike the engine's own status, which its thread
    // reassigns meanwhile, it can be read while the run goes on.
    std::string stageOnFile() const
    {
        auto status = decodeBenchStatus(readFile(job.statusPath));
        // Empty while no status can be decoded, which the polling loop takes as not there yet.
        return status ? status->stage : std::string();
    }

    BenchJob job;
    BenchServices services;
    std::shared_ptr<std::atomic<std::int32_t>> stop = std::make_shared<std::atomic<std::int32_t>>(0);
};

TEST_F(BenchOnAFailingDrive, AStopEndsTheRunWhileAReadHangs)
{
    m_disk->setFaults({"hang 0 67108864"});
    for (bool profiles : {false, true}) {
        *stop = 0;
        job.randomTests = profiles;
        if (profiles) {
            // The curve is healthy; the four-profile test then hangs.
            m_disk->setFaults({});
        }
        BenchEngine engine(job, services);
        auto run = std::async(std::launch::async, [&] { return engine.run(); });
        if (profiles) {
            // wait_for is both the 10 ms pause and the way out when the run ends early;
            // waitForHung then reports the failure.
            while (stageOnFile().find("SEQ") == std::string::npos &&
                   run.wait_for(10ms) == std::future_status::timeout) {
            }
            m_disk->setFaults({"hang 0 67108864"});
        }
        ASSERT_TRUE(m_disk->waitForHung(1, 10s));
        const auto asked = std::chrono::steady_clock::now();
        *stop = 1;
        ASSERT_EQ(run.wait_for(5s), std::future_status::ready) << "the hung read holds the run";
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
        EXPECT_FALSE(run.get());
        EXPECT_EQ(engine.status().state, "stopped");
        auto file = decodeBenchStatus(readFile(job.statusPath));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->state, "stopped");
        m_disk->setFaults({"release"});
        m_disk->setFaults({});
    }
}

TEST_F(BenchOnAFailingDrive, APointWhoseReadNeverReturnsCountsAsFailed)
{
    services.hungReadLimit = 400ms;
    // Repeats the plan for the job's 4 positions of 16 MiB to learn where point 1 starts: (64 -
    // 16) MiB / 3 = 16 MiB.
    CurvePlan plan = planCurve(64 * kMiB, 4096, 4, 16);
    // The first 4 KiB of the sample are enough to keep the whole point from completing.
    m_disk->setFaults({"hang " + std::to_string(plan.offset(1)) + " 4096"});
    BenchEngine engine(job, services);
    // False means no error; a stopped run gives the same.
    EXPECT_FALSE(engine.run());
    const BenchStatus& s = engine.status();
    EXPECT_EQ(s.state, "finished");
    ASSERT_EQ(s.points.size(), 4u);
    EXPECT_GT(s.points[0].y, 0.0);
    // The failed point keeps its place in the curve with a rate of 0, and the points after it are
    // still measured.
    EXPECT_EQ(s.points[1].y, 0.0);
    EXPECT_GT(s.points[2].y, 0.0);
    EXPECT_GT(s.points[3].y, 0.0);
    EXPECT_EQ(s.metric("curve_bad"), 1.0);
}

}  // namespace
}  // namespace halvora::test
