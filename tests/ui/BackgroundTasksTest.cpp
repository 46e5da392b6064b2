/*
 * Runs small pieces of work through BackgroundTasks and watches where and when their answers land.
 * A promise with a shared_future serves as a gate that holds work back, so a test can end the
 * owner while its work is still pending. Answers and posted steps arrive through the main thread's
 * event loop, so a test has to spin that loop to see them. unfinished() counts across owners, so
 * tests compare it with a value taken earlier.
 */
#include "ui/BackgroundTasks.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace halvora::ui {
namespace {

using namespace std::chrono_literals;

// Lets queued answers arrive until `until` holds or 5 s have passed.
template <typename Pred> bool spinUntil(Pred until)
{
    // The condition is tested ahead of each 10 ms wait, so one that already holds returns without
    // running the event loop.
    for (int i = 0; i < 500 && !until(); ++i)
        QTest::qWait(10);
    // Asked once more because the last wait may have brought the answer.
    return until();
}

TEST(BackgroundTasks, WorkRunsOffTheMainThreadAndItsResultArrivesOnIt)
{
    BackgroundTasks tasks;
    QThread* const mainThread = QThread::currentThread();
    std::vector<int> results;
    std::set<QThread*> workThreads;
    bool answeredOnMain = true;
    for (int i = 0; i < 8; ++i) {
        tasks.run(
            [i] {
                return std::pair<int, QThread*>{i * i, QThread::currentThread()};
            },
            [&](std::pair<int, QThread*> answer) {
                answeredOnMain = answeredOnMain && QThread::currentThread() == mainThread;
                results.push_back(answer.first);
                workThreads.insert(answer.second);
            });
    }
    // Nothing is answered before the event loop runs.
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(spinUntil([&] { return results.size() == 8; }));
    EXPECT_TRUE(answeredOnMain);
    EXPECT_EQ(workThreads.count(mainThread), 0u);
    // The eight tasks may finish in any order, so the squares of 0 to 7 are sorted before the
    // comparison.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49}));

    bool voidDone = false;
    tasks.run([] {}, [&] { voidDone = true; });
    EXPECT_TRUE(spinUntil([&] { return voidDone; }));
}

TEST(BackgroundTasks, AnOwnerThatEndsNeitherWaitsForItsWorkNorHearsTheAnswer)
{
    const std::size_t before = BackgroundTasks::unfinished();
    auto release = std::make_shared<std::promise<void>>();
    // Held by shared_ptr because the work may still write to it after the test has returned early.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::shared_future<void> gate = release->get_future().share();
    bool answered = false;
    {
        auto tasks = std::make_unique<BackgroundTasks>();
        // A hung unmount: the work waits until the test lets it go (at most
        // 5 s, so an owner that joined its threads fails instead of hanging).
        tasks->run(
            [gate, ended] {
                gate.wait_for(5s);
                ended->store(true);
                return 42;
            },
            [&answered](int) { answered = true; });
        const auto t0 = std::chrono::steady_clock::now();
        tasks.reset();
        // Joining would take up to the gate's 5 s, so a limit of 1 s tells the two apart even on a
        // slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
        EXPECT_FALSE(ended->load()) << "the owner waited for its work";
    }
    EXPECT_EQ(BackgroundTasks::unfinished(), before + 1);
    release->set_value();
    ASSERT_TRUE(spinUntil([&] { return BackgroundTasks::unfinished() == before; }));
    EXPECT_TRUE(ended->load());
    EXPECT_FALSE(answered);
}

TEST(BackgroundTasks, TwoOwnersKeepTheirAnswersApart)
{
    const std::size_t before = BackgroundTasks::unfinished();
    auto first = std::make_unique<BackgroundTasks>();
    BackgroundTasks second;
    std::vector<int> heard;
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    first->run(
        [open] {
            open.wait_for(5s);
            return 1;
        },
        [&](int v) { heard.push_back(v); });
    second.run(
        [open] {
            open.wait_for(5s);
            return 2;
        },
        [&](int v) { heard.push_back(v); });
    // Ended while both works still wait at the gate, so the 1 is produced for an owner that is
    // gone.
    first.reset();
    gate->set_value();
    // Waiting for heard to fill would stop at the 2 and could miss a later 1.
    ASSERT_TRUE(spinUntil([&] { return BackgroundTasks::unfinished() == before; }));
    EXPECT_EQ(heard, (std::vector<int>{2}));
}

TEST(BackgroundTasks, StepsArriveInOrderBeforeTheAnswerAndNotAfterTheOwnerEnds)
{
    auto tasks = std::make_unique<BackgroundTasks>();
    QThread* const mainThread = QThread::currentThread();
    std::vector<int> heard;
    bool stepsOnMain = true;
    BackgroundTasks::Post post = tasks->poster();
    tasks->run(
        [post, &heard, &stepsOnMain, mainThread] {
            for (int i = 1; i <= 50; ++i)
                post([i, &heard, &stepsOnMain, mainThread] {
                    stepsOnMain = stepsOnMain && QThread::currentThread() == mainThread;
                    heard.push_back(i);
                });
            return 0;
        },
        [&](int) { heard.push_back(-1); });
    // Steps carry 1 to 50, so a -1 at the end can only be the answer.
    ASSERT_TRUE(spinUntil([&] { return !heard.empty() && heard.back() == -1; }));
    // Fifty steps and one answer; a shorter list would make the index below run past the end.
    ASSERT_EQ(heard.size(), 51u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(heard[i], i + 1);
    EXPECT_TRUE(stepsOnMain);

    // A step posted after its owner has ended is dropped.
    const std::size_t before = BackgroundTasks::unfinished();
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    auto late = std::make_shared<std::atomic<bool>>(false);
    bool stepRan = false;
    post = tasks->poster();
    tasks->run(
        [post, open, late, &stepRan] {
            open.wait_for(5s);
            post([&stepRan] { stepRan = true; });
            // Set after the post, so once late is true the step has been handed over.
            late->store(true);
        },
        [] {});
    tasks.reset();
    gate->set_value();
    ASSERT_TRUE(spinUntil([&] { return BackgroundTasks::unfinished() == before && late->load(); }));
    // One more turn of the event loop gives a wrongly kept step the chance to run and be seen.
    QTest::qWait(20);
    EXPECT_FALSE(stepRan);
}

}  // namespace
}  // namespace halvora::ui
