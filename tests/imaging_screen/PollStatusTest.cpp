/*
 * Drives the view model through whole rescue runs and checks what it makes of status.json, the
 * control file and the helper process. The PollStatus tests play the helper themselves: they write
 * a status, call pollStatus() and compare the samples, the remaining-time points and the control
 * word. Most HelperEnd tests launch a small shell script in the helper's place and let the event
 * loop run until the model reports the end. TMPDIR has to be set before startRescue(), which makes
 * the work folder under it.
 */
#include "ViewModelFixture.h"

#include "imaging/RescueStatus.h"

#include <QFile>
#include <QTimer>

namespace halvora::imaging_screen {
namespace {

using halvora::test::writeFile;
using imaging::RescueState;

// A run on the Terminal route, so no process is watched: the polls read the
// status files the test writes.
class PollStatus : public test::ViewModelTest {
public:
    void SetUp() override
    {
        // The base fixture has to come first, because the lines below already use m_model.
        ViewModelTest::SetUp();
        m_model->setManualPath(sourceFile(4096));
        m_model->setTargetURL(path("out.img"));
        m_model->startRescue(true);
        // A fatal failure in SetUp() keeps gtest from running the test body, so no test goes on to
        // poll a run that never started.
        ASSERT_TRUE(m_model->running());
    }
    // The rate written here is the helper's own figure and is separate from smoothedRate(), which
    // follows from updated and left: with the default 5 in each status, the table below still
    // expects 0 or 10e6. A pid of std::nullopt leaves the model nothing to ask ps about.
    void writeStatus(RescueState state, const char* phase, double updated, std::uint64_t left, double rate = 5,
                     std::optional<std::int32_t> pid = 4711)
    {
        imaging::RescueStatus s;
        s.state = state;
        s.phase = phase;
        s.updated = updated;
        s.rangeNonTried = left;
        s.rateMBps = rate;
        s.pid = pid;
        writeFile(workFile("status.json").toStdString(), *imaging::encode(s));
    }
};

TEST_F(PollStatus, ScriptedStatusesDriveSamplesRemainingTimeAndTheEnd)
{
    // The numbers are totals after the step, not changes made by it. Each step builds on the state
    // left by the ones before, so moving or inserting a row shifts the expected counts of the rows
    // after it.
    struct Step {
        const char* name;
        std::function<void(PollStatus&)> write;
        std::size_t samples;
        int polls;
        std::size_t etaPoints;
        double rate;
    };
    // The inner lambda runs long after status() has returned, so it must capture by value. For
    // phase this copies only the pointer, which is enough for string literals.
    auto status = [](RescueState st, const char* phase, double updated, std::uint64_t left) {
        return [=](PollStatus& t) { t.writeStatus(st, phase, updated, left); };
    };
    const std::uint64_t M = 1000000;
    // An unreadable file counts as no poll; a repeated updated counts as a poll but adds no
    // sample. The rate is bytes gone from the remainder over the time between the oldest and
    // newest point: (1000 - 800) million / 20 s = 10e6. At 1310 the point from 1000 is 310 s old
    // and drops out, while the one from 1010 is exactly 300 s old and stays, giving (900 - 200)
    // million / 300 s. Ten seconds are too short for a rate, 16 are enough.
    Step steps[] = {
        {"no status yet", [](PollStatus&) {}, 0, 0, 0, 0},
        {"half-written status",
         [](PollStatus& t) { writeFile(t.workFile("status.json").toStdString(), "{\"state\":"); }, 0, 0, 0, 0},
        {"first status", status(RescueState::Running, "copy", 1000, 1000 * M), 1, 1, 1, 0},
        {"the same status again", status(RescueState::Running, "copy", 1000, 1000 * M), 1, 2, 1, 0},
        {"10 s are too short", status(RescueState::Running, "copy", 1010, 900 * M), 2, 3, 2, 0},
        {"20 s give a rate", status(RescueState::Running, "copy", 1020, 800 * M), 3, 4, 3, 10e6},
        {"the oldest point leaves the 300 s window", status(RescueState::Running, "copy", 1310, 200 * M), 4, 5, 3,
         700e6 / 300},
        {"a new phase restarts", status(RescueState::Running, "gaps", 1320, 190 * M), 5, 6, 1, 0},
        {"16 s into gaps", status(RescueState::Running, "gaps", 1336, 30 * M), 6, 7, 2, 10e6},
        {"growing remainder restarts", status(RescueState::Running, "gaps", 1340, 500 * M), 7, 8, 1, 0},
        {"paused has no estimate", status(RescueState::Paused, "gaps", 1341, 500 * M), 8, 9, 0, 0},
        {"trimming has no estimate", status(RescueState::Running, "trim", 1342, 0), 9, 10, 0, 0},
    };
    // The polls are called directly and the loop never enters the event loop, which is what allows
    // exact counts here.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.write(*this);
        m_model->pollStatus();
        EXPECT_EQ(m_model->samples().size(), step.samples);
        EXPECT_EQ(m_model->pollCount(), step.polls);
        EXPECT_EQ(m_model->etaSamples().size(), step.etaPoints);
        EXPECT_DOUBLE_EQ(m_model->smoothedRate(), step.rate);
        EXPECT_TRUE(m_model->running());
    }
    // Nine different statuses were sampled and ids start at 1, so the last id equals the count.
    // The repeated status used up no id.
    EXPECT_EQ(m_model->samples().back().id, 9);
    // A sample is stamped with the test world's clock, not with the updated value in the status,
    // which is 1342 here.
    EXPECT_EQ(m_model->samples().back().time, m_world->now);
    EXPECT_EQ(m_model->status()->phase, "trim");

    // Every second successful poll asks ps about the helper.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_model->procStat() == QStringLiteral("S"); }, 5000));
    // The table ended at ten successful polls, and one check for every second poll makes five at
    // most. The answer arrives asynchronously, hence the wait before these counts are read.
    EXPECT_GE(m_world->stateChecks.load(), 1);
    EXPECT_LE(m_world->stateChecks.load(), 5);

    // A pending stop is written again by every poll until the end.
    m_model->stopJob();
    // Copied now, so that the second press can be compared with it after the clock has moved.
    const QDateTime firstPress = *m_model->stopRequestedAt();
    EXPECT_EQ(control(), "stop");
    // Overwriting the word makes a repeated write visible: if "stop" is back afterwards, the model
    // must have written it again.
    writeFile(workFile("control").toStdString(), "run");
    // Without this step both presses would carry the same time, and a model that replaced the
    // first one would go unnoticed.
    m_world->now = m_world->now.addSecs(5);
    m_model->stopJob();
    EXPECT_EQ(m_model->stopRequestedAt(), firstPress) << "the first press counts";
    writeFile(workFile("control").toStdString(), "run");
    m_model->pollStatus();
    EXPECT_EQ(control(), "stop");
    EXPECT_TRUE(m_model->running()) << "a status exists: the stop waits for the helper";

    // The final status ends the run and clears the pending stop, but it is still sampled: nine
    // samples become ten. It must be handled before the stop is repeated, or the "run" written
    // below would turn into "stop".
    writeStatus(RescueState::Stopped, "trim", 1350, 0);
    writeFile(workFile("control").toStdString(), "run");
    m_model->pollStatus();
    EXPECT_EQ(control(), "run") << "a final state is not stopped again";
    EXPECT_FALSE(m_model->running());
    EXPECT_FALSE(m_model->stopRequestedAt().has_value());
    EXPECT_EQ(m_model->status()->state, RescueState::Stopped) << "the last status stays";
    EXPECT_EQ(m_model->samples().size(), 10u);
}

TEST_F(PollStatus, SamplesAreCappedAt900)
{
    // Each i is a new updated value, so 901 samples are made and the first is dropped. Ids keep
    // counting and are not positions in the list: the front becomes 2 and the back 901. Leaving
    // out the pid keeps ps out of these many polls.
    for (int i = 1; i <= 901; ++i) {
        writeStatus(RescueState::Running, "copy", i, 1000, 5, std::nullopt);
        m_model->pollStatus();
    }
    ASSERT_EQ(m_model->samples().size(), 900u);
    EXPECT_EQ(m_model->samples().front().id, 2);
    EXPECT_EQ(m_model->samples().back().id, 901);
}

TEST_F(PollStatus, AStatusWithoutPidIsNeverCheckedWithPs)
{
    // Four polls pass the every-second-poll mark twice, so a check would have been due if there
    // were a pid.
    for (int i = 1; i <= 4; ++i) {
        writeStatus(RescueState::Running, "copy", i, 1000, 5, std::nullopt);
        m_model->pollStatus();
    }
    // A check would report back through the event loop; the short wait gives a wrongly started one
    // time to show up before the zero is tested.
    QTest::qWait(50);
    EXPECT_EQ(m_world->stateChecks.load(), 0);
    EXPECT_EQ(m_model->procStat(), QString());
}

TEST_F(PollStatus, ControlWordsOfPauseAndResume)
{
    m_model->pauseJob();
    EXPECT_EQ(control(), "pause");
    m_model->resumeJob();
    EXPECT_EQ(control(), "run") << "no status yet";
    // The word depends on the last polled status: PausedAuto needs "resume", while Paused, or no
    // status at all, gets "run". The poll is therefore needed before resumeJob() can choose.
    writeStatus(RescueState::PausedAuto, "copy", 1, 1000);
    m_model->pollStatus();
    m_model->resumeJob();
    EXPECT_EQ(control(), "resume") << "waiting for a lost drive";
    writeStatus(RescueState::Paused, "copy", 2, 1000);
    m_model->pollStatus();
    m_model->resumeJob();
    EXPECT_EQ(control(), "run");
}

TEST_F(PollStatus, TheQuitGuardStopsWithoutAPendingStop)
{
    writeStatus(RescueState::Running, "copy", 1, 1000);
    m_model->pollStatus();
    // Unlike stopJob(), requestStop() writes the word once and records no press time, so later
    // polls have nothing to repeat.
    m_model->requestStop();
    EXPECT_EQ(control(), "stop");
    EXPECT_FALSE(m_model->stopRequestedAt().has_value());
    EXPECT_TRUE(m_model->running());
    writeFile(workFile("control").toStdString(), "run");
    m_model->pollStatus();
    EXPECT_EQ(control(), "run") << "the quit guard's stop is not repeated";
}

// The launch route's end, with small stand-ins for the helper.
class HelperEnd : public test::ViewModelTest {
public:
    // The script receives "--helper" as $1 and the path of job.json as $2, so dirname "$2" is the
    // work folder in which status.json is expected. It must be written and executable before
    // startRescue(false) launches it. A test may call this again after a run has ended; the script
    // is then replaced.
    void start(const std::string& script)
    {
        const std::string exe = (m_dir / "fake-helper").string();
        writeFile(exe, "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
        m_world->executable = QString::fromStdString(exe);
        m_model->setManualPath(sourceFile(4096));
        m_model->setTargetURL(path("out.img"));
        m_model->startRescue(false);
    }
    void waitForTheEnd()
    {
        // qWaitFor keeps the event loop turning, which the model needs to notice the end. A
        // timeout leaves only this function, and the calling test goes on to its own checks.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_model->running(); }, 10000));
    }
};

TEST_F(HelperEnd, ErrorTextOrExitCodeTellsWhyTheHelperEnded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "as a user the launch goes through pkexec";
    // Text on stderr wins over the exit code and is trimmed at both ends. With nothing on stderr,
    // as in the next script, the message names the code instead.
    start("echo '  the job file is odd  ' >&2; exit 2");
    waitForTheEnd();
    EXPECT_EQ(m_model->errorText(), QStringLiteral("the job file is odd"));

    start("exit 3");
    waitForTheEnd();
    EXPECT_EQ(m_model->errorText(), QStringLiteral("The helper ended unexpectedly (code 3)."));

    // A helper that wrote a final status ends the run quietly, whatever its
    // exit status.
    imaging::RescueStatus done;
    done.state = RescueState::Finished;
    done.phase = "done";
    done.updated = 5;
    // The JSON goes between single quotes in the script, so it must contain none itself; printf
    // '%s' keeps it from being read as a format.
    const std::string statusText = *imaging::encode(done);
    start("printf '%s' '" + statusText + "' > \"$(dirname \"$2\")/status.json\"; exit 1");
    waitForTheEnd();
    EXPECT_FALSE(m_model->errorText().has_value());
    EXPECT_EQ(m_model->status()->state, RescueState::Finished);
}

TEST_F(HelperEnd, PathsWithQuotesAndBackslashesReachTheHelperUnchanged)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "as a user the launch goes through pkexec";
    // The name combines a single quote, double quotes, a backslash and a command substitution, so
    // a path that passed through a shell unquoted would arrive changed or broken.
    const auto odd = m_dir / "it's \"odd\" \\ $(x)";
    std::filesystem::create_directories(odd);
    ::setenv("TMPDIR", odd.c_str(), 1);
    // The record lies outside the odd folder, because its own path is pasted into the script
    // between plain single quotes.
    const std::string seen = (m_dir / "seen").string();
    start("printf '%s\\n%s' \"$1\" \"$2\" > '" + seen + "'");
    waitForTheEnd();
    const QString jobPath = *m_model->workDir() + QStringLiteral("/job.json");
    EXPECT_TRUE(jobPath.startsWith(QString::fromStdString(odd.string())));
    EXPECT_EQ(halvora::test::readFile(seen), "--helper\n" + jobPath.toStdString());
}

TEST_F(HelperEnd, AWorkFolderThatCannotBeMadeStopsTheStart)
{
    ::setenv("TMPDIR", "/proc/no-such-folder", 1);
    // Nobody can create folders under /proc, not even root, so this fails for every user. The
    // Terminal route launches nothing itself, which is why no root check is needed.
    m_model->setManualPath(sourceFile(4096));
    m_model->setTargetURL(path("out.img"));
    m_model->startRescue(true);
    ASSERT_TRUE(m_model->errorText().has_value());
    EXPECT_FALSE(m_model->errorText()->isEmpty());
    EXPECT_FALSE(m_model->running());
    // The start gives up before a command reaches the clipboard, so the user is not handed one for
    // a run without a work folder.
    EXPECT_TRUE(m_world->clipboard.isEmpty());
}

TEST_F(HelperEnd, AProgramThatCannotStartEndsTheRunWithItsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "as a user the launch goes through pkexec";
    m_world->executable = path("no-such-helper");
    m_model->setManualPath(sourceFile(4096));
    m_model->setTargetURL(path("out.img"));
    m_model->startRescue(false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_model->running(); }, 10000));
    ASSERT_TRUE(m_model->errorText().has_value());
    EXPECT_FALSE(m_model->errorText()->isEmpty());
}

TEST_F(HelperEnd, AnOlderLauncherEndingLaterLeavesTheNextTerminalRunAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "as a user the launch goes through pkexec";
    imaging::RescueStatus done;
    done.state = RescueState::Finished;
    done.phase = "done";
    done.updated = 5;
    // The final status comes first; the launcher itself ends a little later.
    start("printf '%s' '" + *imaging::encode(done) + "' > \"$(dirname \"$2\")/status.json\"; sleep 2");
    waitForTheEnd();
    m_model->setTargetURL(path("second.img"));
    m_model->startRescue(true);
    ASSERT_TRUE(m_model->running());
    // Longer than the script's two seconds of sleep, so the first launcher's exit falls within the
    // second run.
    QTest::qWait(2500);
    EXPECT_TRUE(m_model->running()) << "the first run's launcher ended the second run";
    EXPECT_FALSE(m_model->errorText().has_value());
    // No status was written for this run, so there is no helper to wait for. In the PollStatus
    // test above, a status exists and the same call leaves the run going.
    m_model->stopJob();
    EXPECT_FALSE(m_model->running()) << "Stop before the command was pasted ends the run at once";
}

TEST_F(HelperEnd, TheHelperOutlivesTheViewModel)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "as a user the launch goes through pkexec";
    const std::string mark = (m_dir / "still-ran").string();
    start("sleep 0.5; touch '" + mark + "'");
    ASSERT_TRUE(m_model->running());
    // The script is still in its half-second sleep here, so the mark can appear only if the
    // process survives the model. The wait below looks at the file alone, as m_model is null from
    // now on.
    m_model.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(mark); }, 10000))
        << "the helper was killed with the view model";
    QTest::qWait(100);
}

}  // namespace
}  // namespace halvora::imaging_screen
