/*
 * Follows a HelperSession from its private work folder to the launched program and its end. A
 * session first makes a folder under TMPDIR, then writes the job and the control word there, and
 * launches an executable that gets its mode and the job path. The end comes back through callbacks
 * on the event loop, so tests wait with qWaitFor. TMPDIR belongs to the whole process, so the
 * fixture points it to a temporary folder and puts it back.
 */
#include "ui/HelperSession.h"
#include "ui/JobRegistry.h"

#include "support/TempDir.h"
#include "ui/FakeJob.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace halvora::ui {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Keeps the work folders of a test in a folder of its own.
class HelperSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because setenv() may invalidate the pointer that getenv() returned.
        m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", m_tmp.path().c_str(), 1);
    }
    void TearDown() override
    {
        // An empty value stands for no variable, so it is removed rather than set to nothing.
        if (m_oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    }
    // An executable stand-in for the helper.
    QString script(const std::string& body)
    {
        // The name is fixed, so a second call replaces the script of the first; a test calls it
        // again only after the earlier run has ended.
        const auto path = m_tmp / "helper.sh";
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return QString::fromStdString(path.string());
    }

    TempDir m_tmp;
    std::string m_oldTmp;
    JobRegistry m_registry;
};

TEST_F(HelperSessionTest, AFreshPrivateFolderHoldsTheJobAndTheControlWord)
{
    HelperSession session(QStringLiteral("--bench"), m_registry);
    EXPECT_FALSE(session.readStatus().has_value()) << "no folder yet";
    session.sendControl(QStringLiteral("stop"));  // nowhere to go: nothing happens
    auto first = session.createWorkFolder();
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(QFileInfo(*first).absolutePath(), QString::fromStdString(m_tmp.path().string()));
    EXPECT_TRUE(QFileInfo(*first).fileName().startsWith(QStringLiteral("hlvr-")));
    EXPECT_EQ(session.jobPath(), *first + QStringLiteral("/job.json"));
    // nullopt means no error. After this call the control file already says "run", without a
    // sendControl() that got through.
    ASSERT_EQ(session.writeJob(QByteArrayLiteral("{\"a\":1}")), std::nullopt);
    EXPECT_EQ(readFile(session.jobPath().toStdString()), "{\"a\":1}");
    EXPECT_EQ(readFile(session.controlPath().toStdString()), "run");
    session.sendControl(QStringLiteral("pause"));
    EXPECT_EQ(readFile(session.controlPath().toStdString()), "pause");
    EXPECT_FALSE(session.readStatus().has_value());
    writeFile(session.statusPath().toStdString(), "{}");
    EXPECT_EQ(session.readStatus(), QByteArrayLiteral("{}"));
    // The quotes keep a path with a space together as one argument for the shell.
    EXPECT_EQ(session.terminalCommand(QStringLiteral("/opt/h a")),
              QStringLiteral("sudo '/opt/h a' --bench '%1'").arg(session.jobPath()));

    auto second = session.createWorkFolder();
    ASSERT_TRUE(second.ok());
    EXPECT_NE(*first, *second) << "a folder is never reused";

    test::FakeJob job("Benchmark");
    session.enterRegistry(job);
    EXPECT_EQ(m_registry.runningJobs(), std::vector<StoppableJob*>{&job});
    session.leaveRegistry(job);
    EXPECT_TRUE(m_registry.runningJobs().empty());
}

TEST_F(HelperSessionTest, AFolderThatCannotBeMadeSaysWhere)
{
    ::setenv("TMPDIR", "/proc/no-such-place", 1);
    HelperSession session(QStringLiteral("--helper"), m_registry);
    auto folder = session.createWorkFolder();
    ASSERT_FALSE(folder.ok());
    // The error names the parent folder, not the hlvr- folder that could not be made.
    EXPECT_EQ(folder.error().path, "/proc/no-such-place");
    EXPECT_FALSE(session.workFolder().has_value());
}

TEST_F(HelperSessionTest, TheLauncherReportsItsEndAndOutlivesTheSession)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "without root the launch goes through pkexec's password prompt";
    auto session = std::make_unique<HelperSession>(QStringLiteral("--helper"), m_registry);
    ASSERT_TRUE(session->createWorkFolder().ok());
    // The script leaves its two arguments in a file beside the job, writes to stderr and ends with
    // 3, so arguments, error text and exit code can each be checked.
    const QString executable = script("echo \"$1 $2\" > \"$(dirname \"$2\")/seen\"; echo boom >&2; exit 3");
    std::optional<HelperSession::Ended> ended;
    session->launch(
        executable, [&](const HelperSession::Ended& e) { ended = e; },
        [](const QString& e) { ADD_FAILURE() << e.toStdString(); });
    // Holds right after launch(), before the test lets events be handled.
    EXPECT_TRUE(session->launcherRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
    EXPECT_EQ(ended->exitCode, 3);
    EXPECT_EQ(ended->errors, QStringLiteral("boom\n"));
    EXPECT_FALSE(ended->throughPrompt);
    EXPECT_FALSE(session->launcherRunning());
    // The line break comes from echo.
    EXPECT_EQ(readFile((*session->workFolder() + "/seen").toStdString()),
              "--helper " + session->jobPath().toStdString() + "\n");

    // A program that cannot start says so.
    std::optional<QString> failed;
    session->launch(
        QString::fromStdString((m_tmp / "missing").string()),
        [](const HelperSession::Ended&) { ADD_FAILURE() << "no end of a launcher that never ran"; },
        [&](const QString& e) { failed = e; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.has_value(); }, 5000));
    EXPECT_FALSE(failed->isEmpty());

    // Closing the window never kills the helper: it finishes its work.
    const std::string done = (m_tmp / "done").string();
    // The script sleeps for 0.5 s and the test waits 0.1 s, so the session ends while the script
    // is still running.
    session->launch(
        script("sleep 0.5; touch '" + done + "'"), [](const HelperSession::Ended&) {}, [](const QString&) {});
    QTest::qWait(100);
    session.reset();
    EXPECT_EQ(HelperSession::runningOrphans(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(QString::fromStdString(done)); }, 5000));
    // Freed once it has ended.
    EXPECT_TRUE(QTest::qWaitFor([] { return HelperSession::runningOrphans() == 0; }, 10000));
    // Carries out pending deleteLater() calls now instead of leaving objects behind for later
    // tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace halvora::ui
