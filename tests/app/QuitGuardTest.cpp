/*
 * Checks when the application may end: at once without a running job, after a question with one,
 * and after a bounded wait once the user chose to stop. The tests change job flags and the
 * fixture's clock, request a quit through a window, an action or the shell, and read the fixture's
 * counters. The delegate looks at the jobs again on a timer, so a change takes effect only after
 * the event loop has run for a tick.
 */
#include "ShellFixture.h"

#include "app/RescueCommands.h"
#include "manual/HelpView.h"
#include "manual/HelpViewModel.h"

#include <QAction>

namespace halvora::app {
namespace {

using namespace std::chrono_literals;
using test::FakeJob;

class QuitGuard : public test::ShellFixture {};

// One tick of the wait, with the event loop running.
void passOneTick()
{
    // The extra 150 ms leave room for a late timer. This waits in real time only; the fixture's
    // clock, which the deadline is measured with, stays where it is.
    QTest::qWait(static_cast<int>(AppDelegate::kTick.count()) + 150);
}

TEST_F(QuitGuard, QuitsAtOnceWithoutRunningJobs)
{
    FakeJob idle("Idle");
    idle.isRunning = false;
    registry.registerJob(idle);
    shell->commandsOf(shell->mainWindow())->quitAction()->trigger();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(questions, 0);
}

TEST_F(QuitGuard, KeepRunningKeepsTheWindowAndTheJob)
{
    FakeJob imaging("Create image");
    registry.registerJob(imaging);
    QMainWindow* window = shell->mainWindow();

    // The fixture's default answer is false, keep running, so the close event is refused and the
    // window stays.
    EXPECT_FALSE(window->close());  // closing the last window asks
    EXPECT_TRUE(window->isVisible());
    shell->commandsOf(window)->quitAction()->trigger();  // so does Ctrl+Q
    // A wait started by mistake would end the application on a later tick, so one is let pass
    // before counting.
    passOneTick();

    EXPECT_EQ(questions, 2);
    EXPECT_EQ(lastMessage, QStringLiteral("A job is still running."));
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(imaging.stopRequests, 0);
    EXPECT_TRUE(shell->mainWindow());
}

TEST_F(QuitGuard, StopAndQuitStopsEachJobOnceAndQuitsWhenNoneRuns)
{
    FakeJob imaging("Create image");
    FakeJob bench("Drive test");
    registry.registerJob(imaging);
    registry.registerJob(bench);
    answerStopAndQuit = true;

    // Even with the answer to stop, the window does not close yet: it stays until the jobs have
    // ended.
    EXPECT_FALSE(shell->mainWindow()->close());
    EXPECT_EQ(lastInformative, QStringLiteral("Running: Create image, Drive test. Quitting stops the job cleanly "
                                              "and saves its progress in the mapfile. You can resume later."));
    EXPECT_EQ(imaging.stopRequests, 1);
    EXPECT_EQ(bench.stopRequests, 1);

    // A second request while waiting neither asks again nor stops again.
    shell->requestQuit();
    EXPECT_EQ(questions, 1);

    imaging.isRunning = false;
    // One of two jobs has ended. The tick must find the other one and go on waiting; only the tick
    // after both flags are false may quit.
    passOneTick();
    EXPECT_EQ(terminations, 0);  // the benchmark still runs
    bench.isRunning = false;
    passOneTick();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(imaging.stopRequests, 1);
    EXPECT_EQ(bench.stopRequests, 1);
}

TEST_F(QuitGuard, AJobThatNeverStopsEndsTheWaitAfterThirtySeconds)
{
    FakeJob stuck("Create image");
    registry.registerJob(stuck);
    answerStopAndQuit = true;
    shell->requestQuit();

    // The wait began at the fixture's one hour mark, so 30 s later is the limit itself and 30.001
    // s is the first moment past it.
    now += 30s;  // exactly at the deadline: still waiting
    passOneTick();
    EXPECT_EQ(terminations, 0);
    now += 1ms;
    passOneTick();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(stuck.stopRequests, 1);
    EXPECT_EQ(questions, 1);
}

TEST_F(QuitGuard, GermanQuestionNamesTheJobs)
{
    // Needs no reset at the end, since SetUp sets English again before the next test.
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    FakeJob imaging("Abbild erstellen");
    registry.registerJob(imaging);
    shell->requestQuit();
    EXPECT_EQ(lastMessage, QStringLiteral("Es läuft noch ein Vorgang."));
    EXPECT_TRUE(lastInformative.startsWith(QStringLiteral("Läuft: Abbild erstellen. Beim Beenden")));
}

TEST_F(QuitGuard, ClosingTheMainWindowWhileAboutIsOpenDoesNotQuit)
{
    FakeJob imaging("Create image");
    shell->openWindow(QStringLiteral("about"));
    ASSERT_TRUE(shell->aboutWindow());
    EXPECT_TRUE(shell->mainWindow()->close());
    // The closed window is deleted by a deferred event. No event loop runs here, so the event is
    // delivered by hand; otherwise the pointer below would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shell->mainWindow());  // its screens went with it
    EXPECT_EQ(terminations, 0);
    // With the main window gone this is the last window, and closing it ends the application
    // without a question.
    EXPECT_TRUE(shell->aboutWindow()->close());
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(questions, 0);
}

TEST_F(QuitGuard, SingleWindowsOpenOnceAndComeToTheFront)
{
    shell->commandsOf(shell->mainWindow())->manualAction()->trigger();
    QMainWindow* help = shell->helpWindow();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Halvora – Manual"));
    auto* manual = qobject_cast<manual::HelpView*>(help->centralWidget());
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->model()->selected(), QStringLiteral("c1"));
    EXPECT_TRUE(manual->model()->query().isEmpty());
    shell->commandsOf(shell->mainWindow())->manualAction()->trigger();
    EXPECT_EQ(shell->helpWindow(), help);
    shell->openWindow(QStringLiteral("about"));
    QMainWindow* about = shell->aboutWindow();
    shell->openWindow(QStringLiteral("about"));
    EXPECT_EQ(shell->aboutWindow(), about);
    int windows = 0;
    // Equal pointers alone would not reveal a second window left on screen, so the visible ones
    // are counted: main, manual and about.
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows += qobject_cast<QMainWindow*>(widget) && widget->isVisible() ? 1 : 0;
    EXPECT_EQ(windows, 3);
}

}  // namespace
}  // namespace halvora::app
