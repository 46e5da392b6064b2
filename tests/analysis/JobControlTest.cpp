/*
 * Checks how JobControl's two stop queries answer while a job runs, is paused, resumes or is
 * cancelled. pausePoint blocks during a pause, so those tests call it on a second thread and time
 * it from the first.
 */
#include "analysis/JobControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace halvora::analysis;
using Clock = std::chrono::steady_clock;

namespace {

TEST(JobControl, RunningTokenPassesAndCancelStops)
{
    JobControl c;
    EXPECT_FALSE(c.pausePoint());
    EXPECT_FALSE(c.cancelCheck());
    c.cancel();
    EXPECT_TRUE(c.pausePoint());
    EXPECT_TRUE(c.cancelCheck());
}

TEST(JobControl, PausePointWaitsUntilResumed)
{
    JobControl c;
    c.setPaused(true);
    EXPECT_FALSE(c.cancelCheck()) << "the listers' check ignores pausing";
    auto start = Clock::now();
    // The waiter is declared after c: its destructor waits for the task, so c outlives the thread
    // that uses it.
    auto waiter = std::async(std::launch::async, [&] { return c.pausePoint(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(350)), std::future_status::timeout);
    c.setPaused(false);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(waiter.get()) << "resumed, not stopped";
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(350));
}

TEST(JobControl, CancelEndsAPauseQuickly)
{
    JobControl c;
    c.setPaused(true);
    auto waiter = std::async(std::launch::async, [&] { return c.pausePoint(); });
    // Gives the waiter time to enter the pause, so that cancel has to end a wait in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    auto cancelled = Clock::now();
    c.cancel();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(500));
}

}  // namespace
