#include "ui/JobRegistry.h"

#include "ui/FakeJob.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvora::ui {
namespace {

TEST(JobRegistry, KeepsOrderHoldsWeaklyAndFiltersRunning)
{
    JobRegistry registry;
    auto imaging = std::make_unique<test::FakeJob>("Create image");
    auto bench = std::make_unique<test::FakeJob>("Drive test");
    test::FakeJob idle("Idle");
    idle.isRunning = false;

    registry.registerJob(*imaging);
    registry.registerJob(*bench);
    registry.registerJob(*imaging);  // the same object twice: one box
    registry.registerJob(idle);
    EXPECT_EQ(registry.boxCount(), 3u);
    EXPECT_EQ(registry.runningJobs(), (std::vector<StoppableJob*>{imaging.get(), bench.get()}));

    // A released job is skipped at once and its box goes at the next change.
    imaging.reset();
    EXPECT_EQ(registry.runningJobs(), (std::vector<StoppableJob*>{bench.get()}));
    EXPECT_EQ(registry.boxCount(), 3u);

    test::FakeJob stranger("Stranger");
    registry.unregisterJob(stranger);  // not registered: only the dead box goes
    EXPECT_EQ(registry.boxCount(), 2u);

    registry.unregisterJob(*bench);
    EXPECT_TRUE(registry.runningJobs().empty());
    EXPECT_EQ(registry.boxCount(), 1u);
}

TEST(JobRegistry, ANewObjectAtAReleasedAddressIsNotTheOldJob)
{
    JobRegistry registry;
    auto first = std::make_unique<test::FakeJob>("First");
    registry.registerJob(*first);
    first.reset();
    // Whatever lands at the old address was never registered.
    auto second = std::make_unique<test::FakeJob>("Second");
    EXPECT_TRUE(registry.runningJobs().empty());
    registry.registerJob(*second);
    EXPECT_EQ(registry.boxCount(), 1u);
    EXPECT_EQ(registry.runningJobs(), (std::vector<StoppableJob*>{second.get()}));
}

}  // namespace
}  // namespace halvora::ui
