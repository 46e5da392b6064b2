/*
 * Tests what happens between pressing start and a running job: the checks that refuse, the
 * questions that can end or alter the start, the job file written for the helper and the stopping
 * of older helpers on the same image. The fake world supplies queued alert answers and the process
 * list, and records alerts and clipboard text. Job and control files are real files in a temporary
 * folder, and the older helpers are real shell processes. A start can run the event loop while it
 * waits, so some tests act on the model from a timer or from inside an alert.
 */
#include "ViewModelFixture.h"

#include "imaging/RescueJob.h"
#include "platform/VolumeInfo.h"
#include "ui/JobRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

#include <functional>

namespace halvora::imaging_screen {
namespace {

using halvora::test::readFile;
using halvora::test::writeFile;

// Adds to the common fixture the choices a start needs and a way to read back the job it wrote. A
// test that replaces m_model has to call chooseDefaults again, because the choices live in the
// model.
class StartRescue : public test::ViewModelTest {
protected:
    // A 4096-byte file as the source and "out.img" as the target.
    void chooseDefaults()
    {
        m_model->setManualPath(sourceFile(4096));
        m_model->setTargetURL(path("out.img"));
    }
    std::optional<imaging::RescueJob> writtenJob() const
    {
        // A refused start leaves no work folder, so there is no job to read. Otherwise the job is
        // decoded from disk, which shows what the helper is given and not just what the model
        // holds.
        if (!m_model->workDir())
            return std::nullopt;
        return imaging::decodeRescueJob(readFile(workFile("job.json").toStdString()));
    }
};

// One start with its prepared state and expected outcome. Fields left out at the end of a row mean
// no alert, no run and no resume.
struct StartRow {
    const char* name;
    std::function<void(StartRescue&, RescueViewModel&)> setup;
    // Button indices, used up in the order the alerts appear. For a run that can be resumed, 0
    // resumes, 1 starts over and 2 cancels. For one that cannot, 0 cancels and 1 starts over. In
    // the last confirmation 1 agrees and 0 declines.
    std::vector<int> answers;
    std::optional<QString> error;
    std::vector<QString> alerts;  // messages in the order shown
    bool runs = false;
    bool resume = false;
};

TEST_F(StartRescue, EachCheckRefusesOrContinuesAsTheUserAnswers)
{
    const QString previous = QStringLiteral("There is a previous run for this image.");
    const QString cannot = QStringLiteral("There is a previous run that cannot be resumed.");
    const QString really = QStringLiteral("Really start over?");
    // The inner lambda runs later, from the row loop, so it keeps copies of both numbers;
    // references to the outer parameters would dangle by then.
    auto mapfile = [](std::uint64_t total, std::uint64_t finished) {
        return [=](StartRescue& t, RescueViewModel&) {
            writeFile(t.m_dir / "out.img.mapfile", test::mapfileText(total, finished));
        };
    };
    // The captured pointers stay valid because string literals are passed in. An empty text leaves
    // that end of the range open.
    auto range = [](const char* start, const char* end) {
        return [=](StartRescue&, RescueViewModel& m) {
            m.setRangeEnabled(true);
            m.setRangeStartText(start);
            m.setRangeEndText(end);
        };
    };
    // This is 2 GiB, of which the rows below mark half as read. That is exactly 1 GiB, which is
    // already enough for starting over to be asked about a second time; the 1024 bytes of the
    // smaller runs are not.
    const std::uint64_t big = 2ull << 30;
    StartRow rows[] = {
        {"no source",
         [](StartRescue&, RescueViewModel& m) { m.setManualPath(""); },
         {},
         QStringLiteral("Please choose a source.")},
        {"no target",
         [](StartRescue&, RescueViewModel& m) { m.setTargetURL(std::nullopt); },
         {},
         QStringLiteral("Please choose a target for the image.")},
        {"bad range start", range("abc", ""), {}, QStringLiteral("The range start is not a valid number.")},
        {"bad range end", range("1", "-1"), {}, QStringLiteral("The range end is not a valid number.")},
        {"empty range", range("10", "10"), {}, QStringLiteral("The range end must be after the start.")},
        {"range switched off is ignored",
         [](StartRescue&, RescueViewModel& m) { m.setRangeStartText("abc"); },
         {},
         std::nullopt,
         {},
         true},
        {"start only", range("10", ""), {}, std::nullopt, {}, true},
        {"end only", range("", "5"), {}, std::nullopt, {}, true},
        {"resumable run: resume", mapfile(4096, 1024), {0}, std::nullopt, {previous}, true, true},
        {"resumable run: cancel", mapfile(4096, 1024), {2}, std::nullopt, {previous}},
        {"resumable run: start over under 1 GiB asks no more",
         mapfile(4096, 1024),
         {1},
         std::nullopt,
         {previous},
         true},
        {"resumable run: start over, then keep it", mapfile(4096, 1024), {1}, std::nullopt, {previous}, true},
        {"different size: cancel", mapfile(8192, 1024), {0}, std::nullopt, {cannot}},
        {"different size: start over", mapfile(8192, 1024), {1}, std::nullopt, {cannot}, true},
        {"damaged mapfile: start over is always confirmed",
         [](StartRescue& t, RescueViewModel&) { writeFile(t.m_dir / "out.img.mapfile", "rubbish"); },
         {1, 1},
         std::nullopt,
         {cannot, really},
         true},
        {"damaged mapfile: confirmation declined",
         [](StartRescue& t, RescueViewModel&) { writeFile(t.m_dir / "out.img.mapfile", "rubbish"); },
         {1, 0},
         std::nullopt,
         {cannot, really}},
        {"big run: start over confirmed",
         [=](StartRescue& t, RescueViewModel& m) {
             m.setManualPath(t.sourceFile(big));
             writeFile(t.m_dir / "out.img.mapfile", test::mapfileText(big, big / 2));
         },
         {1, 1},
         std::nullopt,
         {previous, really},
         true},
        {"big run: start over declined",
         [=](StartRescue& t, RescueViewModel& m) {
             m.setManualPath(t.sourceFile(big));
             writeFile(t.m_dir / "out.img.mapfile", test::mapfileText(big, big / 2));
         },
         {1, 0},
         std::nullopt,
         {previous, really}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_model = std::make_unique<RescueViewModel>(test::fakeServices(m_world));
        // The folder is shared by all rows, so a mapfile from the row before would bring up an
        // alert that this row does not expect.
        std::filesystem::remove(m_dir / "out.img.mapfile");
        m_world->alerts.clear();
        m_world->alertAnswers.assign(row.answers.begin(), row.answers.end());
        // The defaults come before the row's setup, so that a row can take one of them away, as
        // "no source" does with an empty path.
        chooseDefaults();
        row.setup(*this, *m_model);
        m_model->startRescue(true);
        EXPECT_EQ(m_model->errorText(), row.error);
        std::vector<QString> shown;
        for (const auto& alert : m_world->alerts)
            shown.push_back(alert.message);
        EXPECT_EQ(shown, row.alerts);
        EXPECT_TRUE(m_world->alertAnswers.empty()) << "an answer was not asked for";
        EXPECT_EQ(m_model->running(), row.runs);
        if (row.runs) {
            auto job = writtenJob();
            ASSERT_TRUE(job.has_value());
            EXPECT_EQ(job->resume, row.resume);
        } else {
            EXPECT_FALSE(m_model->workDir().has_value()) << "nothing was prepared";
        }
    }
}

TEST_F(StartRescue, TheJobCarriesEveryChoiceAndTheTerminalCommandIsCopied)
{
    loadSources();
    chooseDefaults();
    m_model->setChunkMiB(4);
    m_model->setRetries(3);
    m_model->setSparse(false);
    m_model->setReverse(true);
    m_model->setSkipMiB(16);
    // 500 is over the limit, so the job below carries 360.
    m_model->setReadTimeoutSec(500);
    m_model->setRangeEnabled(true);
    m_model->setRangeUnit(RangeUnit::Mib);
    m_model->setRangeStartText("1");
    // A plain number counts in the chosen unit, so 1 is 1048576 bytes. The hexadecimal text is
    // taken as bytes whatever the unit: 0x300000 stays 3145728, which is 3 MiB.
    m_model->setRangeEndText("0x300000");
    m_model->startRescue(true);
    // The message is evaluated only when the assertion fails, which is just when there is an error
    // text to dereference.
    ASSERT_FALSE(m_model->errorText().has_value()) << m_model->errorText()->toStdString();
    ASSERT_TRUE(m_model->running());

    const QString dir = *m_model->workDir();
    EXPECT_TRUE(QFileInfo(dir).fileName().startsWith(QStringLiteral("hlvr-")));
    EXPECT_EQ(QFileInfo(dir).absolutePath(), path("tmp"));
    EXPECT_EQ(control(), "run");
    auto job = writtenJob();
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->sourcePath, path("source.bin").toStdString());
    EXPECT_EQ(job->imagePath, path("out.img").toStdString());
    EXPECT_EQ(job->mapPath, path("out.img.mapfile").toStdString());
    EXPECT_EQ(job->statusPath, (dir + "/status.json").toStdString());
    EXPECT_EQ(job->controlPath, (dir + "/control").toStdString());
    // The helper is started with sudo, where its own ids would be root's, so the job carries those
    // of the user.
    EXPECT_EQ(job->uid, ::getuid());
    EXPECT_EQ(job->gid, ::getgid());
    EXPECT_EQ(job->chunkBytes, 4 << 20);
    EXPECT_EQ(job->retries, 3);
    EXPECT_FALSE(job->sparse);
    EXPECT_FALSE(job->resume);
    EXPECT_FALSE(job->german);
    EXPECT_EQ(job->rangeStart, 1048576u);
    EXPECT_EQ(job->rangeEnd, 0x300000u);
    EXPECT_TRUE(job->reverse);
    EXPECT_EQ(job->skipMiB, 16);
    EXPECT_EQ(job->ownerPID, ::getpid());
    EXPECT_EQ(job->readTimeoutSec, 360);

    // Both paths stand in single quotes, so the shell keeps a path with blanks in one piece.
    EXPECT_EQ(m_world->clipboard, QStringLiteral("sudo '%1' --helper '%2/job.json'").arg(HALVORA_EXE, dir));
    EXPECT_EQ(m_model->infoText(),
              QStringLiteral("The command is on the clipboard. Paste it into a terminal, press Enter and enter your "
                             "password. Progress appears here."));
    EXPECT_EQ(m_model->startedAt(), m_world->now);
    // The model is listed as a stoppable job while it runs and is taken off the list by the stop
    // below.
    EXPECT_EQ(m_world->registry.runningJobs(), std::vector<ui::StoppableJob*>{m_model.get()});
    EXPECT_TRUE(ui::JobRegistry::shared().runningJobs().empty()) << "the registry handed in, not the global one";

    // Stop before the helper ever reported ends the run at once.
    m_model->stopJob();
    EXPECT_EQ(control(), "stop");
    EXPECT_FALSE(m_model->running());
    EXPECT_TRUE(m_world->registry.runningJobs().empty());
}

TEST_F(StartRescue, AnImageOnTheSourceDriveIsRefused)
{
    // The temporary folder lies on some drive; that drive as the source.
    auto disks = platform::wholeDisksOfPath(m_dir.path().string());
    if (disks.empty())
        GTEST_SKIP() << "the temporary folder is on no block device here";
    m_model->setManualPath(QString::fromStdString("/dev/" + disks.front()));
    m_model->setTargetURL(path("out.img"));
    m_model->startRescue(true);
    EXPECT_EQ(m_model->errorText(),
              QStringLiteral("The target is on the source drive. Please choose a different drive."));
    EXPECT_FALSE(m_model->running());
}

TEST_F(StartRescue, TooLittleFreeSpaceIsAskedAbout)
{
    auto free = platform::freeBytes(m_dir.path().string());
    ASSERT_TRUE(free.has_value());
    // The extra 1 GiB keeps the source larger than the free space even if a little is released
    // between this measurement and the one made by the start.
    m_model->setManualPath(sourceFile(*free + (1ull << 30)));
    m_model->setTargetURL(path("out.img"));
    m_world->alertAnswers = {0};
    m_model->startRescue(true);
    ASSERT_EQ(m_world->alerts.size(), 1u);
    EXPECT_EQ(m_world->alerts[0].message, QStringLiteral("Not enough free space at the target."));
    EXPECT_EQ(m_world->alerts[0].buttons, (QStringList{"Cancel", "Start anyway"}));
    EXPECT_FALSE(m_model->running());

    // Cancelling left the choices in the model, so the same start can be tried again without
    // setting them anew.
    m_world->alertAnswers = {1};
    m_model->startRescue(true);
    EXPECT_TRUE(m_model->running());
}

// A stand-in for an old helper: a real process that ends once "stop" is in
// its control file.
class OldHelpers : public StartRescue {
protected:
    // By default the stand-in ends on "stop"; `script` replaces its loop.
    QProcess* startOldHelper(const std::string& folder, const QString& imagePath, QString script = {})
    {
        // Lays out a work folder with job.json and control side by side. A line in the process
        // list leads findRunningHelpers to the job file, which names the image and the control
        // file.
        std::filesystem::create_directories(m_dir / folder);
        imaging::RescueJob job;
        job.sourcePath = "/dev/sdb";
        job.imagePath = imagePath.toStdString();
        job.controlPath = (m_dir / folder / "control").string();
        job.mapPath = job.imagePath + ".mapfile";
        job.statusPath = (m_dir / folder / "status.json").string();
        writeFile(m_dir / folder / "job.json", *imaging::encode(job));
        writeFile(m_dir / folder / "control", "run");
        // The model owns the process, so destroying or replacing m_model kills the helper and
        // makes the returned pointer invalid.
        auto* p = new QProcess(m_model.get());
        if (script.isEmpty())
            script = QStringLiteral("while [ \"$(cat '%1')\" != stop ]; do sleep 0.05; done")
                         .arg(QString::fromStdString(job.controlPath));
        p->start("sh", {"-c", script});
        EXPECT_TRUE(p->waitForStarted());
        // The line is appended, so several helpers can be listed at once. It pairs the shell's
        // real process id with the command line of a helper.
        m_world->processList += std::to_string(p->processId()) + " /opt/halvora/halvora --helper " +
                                (m_dir / folder / "job.json").string() + "\n";
        return p;
    }
};

TEST_F(OldHelpers, BothOldHelpersOnTheImageAreStoppedBeforeTheStart)
{
    chooseDefaults();
    QProcess* first = startOldHelper("hlvr-old1", path("out.img"));
    QProcess* second = startOldHelper("hlvr-old2", path("out.img"));
    // The ids are taken before the start, because QProcess gives 0 for a process that has ended.
    const qint64 firstPid = first->processId();
    const qint64 secondPid = second->processId();
    QProcess* other = startOldHelper("hlvr-other", path("other.img"));
    // One answer covers both helpers, as the start asks once and names both process ids in the
    // same alert.
    m_world->alertAnswers = {0};
    m_model->startRescue(true);
    ASSERT_EQ(m_world->alerts.size(), 1u);
    EXPECT_EQ(m_world->alerts[0].message, QStringLiteral("A job is still running for this image."));
    EXPECT_TRUE(m_world->alerts[0].informative.startsWith(
        QStringLiteral("An earlier background process (no. %1, %2) is still working").arg(firstPid).arg(secondPid)))
        << m_world->alerts[0].informative.toStdString();
    // QProcess learns of its child's end while events are handled, so these states also show that
    // the start kept the event loop going until both were gone.
    EXPECT_EQ(first->state(), QProcess::NotRunning);
    EXPECT_EQ(second->state(), QProcess::NotRunning);
    EXPECT_EQ(readFile(m_dir / "hlvr-other/control"), "run") << "another image's helper is left alone";
    EXPECT_TRUE(m_model->running());
    // Nothing writes "stop" for this helper, so its loop would go on until it is killed.
    other->kill();
    other->waitForFinished();
}

TEST_F(OldHelpers, CancelLeavesTheOldHelperRunning)
{
    chooseDefaults();
    QProcess* old = startOldHelper("hlvr-old", path("out.img"));
    // Button 1 cancels here. Declining is no error, so the error text stays empty and the helper's
    // control file still says "run".
    m_world->alertAnswers = {1};
    m_model->startRescue(true);
    EXPECT_FALSE(m_model->running());
    EXPECT_FALSE(m_model->errorText().has_value());
    EXPECT_EQ(readFile(m_dir / "hlvr-old/control"), "run");
    old->kill();
    old->waitForFinished();
}

TEST_F(OldHelpers, JobFilesOutsideOurWorkFolderLayoutAreNotTrusted)
{
    chooseDefaults();
    // A process that claims the image but names a control file that is no
    // work folder's: writing "stop" there would clobber a file of the user.
    std::filesystem::create_directories(m_dir / "hlvr-evil");
    imaging::RescueJob job;
    job.imagePath = path("out.img").toStdString();
    job.controlPath = (m_dir / "precious.txt").string();
    writeFile(m_dir / "precious.txt", "keep me");
    writeFile(m_dir / "hlvr-evil/job.json", *imaging::encode(job));
    m_world->processList = "1 /opt/halvora/halvora --helper " + (m_dir / "hlvr-evil/job.json").string() + "\n";
    // The control path lies outside the folder of the job file, so the entry is passed over. The
    // start then has no helper to ask about and goes on without writing to that file.
    EXPECT_TRUE(m_model->findRunningHelpers().empty());
    m_model->startRescue(true);
    EXPECT_TRUE(m_world->alerts.empty());
    EXPECT_EQ(readFile(m_dir / "precious.txt"), "keep me");
    EXPECT_TRUE(m_model->running());
}

TEST_F(OldHelpers, JobFilesOfAnotherUserAreNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    chooseDefaults();
    QProcess* old = startOldHelper("hlvr-theirs", path("out.img"));
    // The helper has to be found first; otherwise the empty results below could come from a faulty
    // setup and not from the changed owner.
    ASSERT_EQ(m_model->findRunningHelpers().size(), 1u) << "trusted while it is ours";
    const std::string job = (m_dir / "hlvr-theirs/job.json").string();
    ASSERT_EQ(::chown(job.c_str(), 4242, 4242), 0);
    EXPECT_TRUE(m_model->findRunningHelpers().empty()) << "a job file of another user";
    // The job file is given back before the folder is given away, so that each of the two owners
    // is tested by itself.
    ASSERT_EQ(::chown(job.c_str(), ::getuid(), ::getgid()), 0);
    const std::string folder = (m_dir / "hlvr-theirs").string();
    ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
    EXPECT_TRUE(m_model->findRunningHelpers().empty()) << "a work folder of another user";
    old->kill();
    old->waitForFinished();
}

TEST_F(OldHelpers, ASecondStartWhileTheFirstWaitsIsRefused)
{
    chooseDefaults();
    // This one only ends when the test lets it.
    const QString release = path("release");
    QProcess* old = startOldHelper("hlvr-old", path("out.img"),
                                   QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done").arg(release));
    int nestedStarts = 0;
    // While the first start waits for the old helper, the user presses
    // start again; then the old helper ends.
    m_world->alertAnswers = {0};
    // The first start waits in the event loop, which lets both timers fire inside startRescue: at
    // 300 ms the second press, at 600 ms the file that ends the old helper.
    QTimer::singleShot(300, m_model.get(), [&] {
        ++nestedStarts;
        EXPECT_TRUE(m_model->starting());
        m_model->startRescue(true);
        EXPECT_FALSE(m_model->running()) << "the second start did nothing";
    });
    // The old helper only ends after the nested start was tried.
    QTimer::singleShot(600, m_model.get(), [release] {
        QFile f(release);
        f.open(QIODevice::WriteOnly);
    });
    m_model->startRescue(true);
    EXPECT_EQ(nestedStarts, 1);
    EXPECT_FALSE(m_model->starting());
    EXPECT_TRUE(m_model->running());
    EXPECT_EQ(m_world->alerts.size(), 1u);
    old->waitForFinished();
}

TEST_F(OldHelpers, TheWindowMayCloseTheModelDuringEveryWaitOfTheStart)
{
    // Each wait of the start runs the event loop; closing the window there
    // destroys the model. The start must then end without touching it
    // (AddressSanitizer reports any use after the end).
    struct Row {
        const char* name;
        bool oldHelper;
        bool previousRun;
        bool closeInAlert;  // else close while waiting for the old helper
    };
    const Row rows[] = {
        {"in the alert about the old helper", true, false, true},
        {"while the old helper is stopping", true, false, false},
        {"in the alert about the previous run", false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_model = std::make_unique<RescueViewModel>(test::fakeServices(m_world));
        m_world->alerts.clear();
        m_world->processList.clear();
        std::filesystem::remove(m_dir / "out.img.mapfile");
        chooseDefaults();
        // The sleep ignores the control file, so the start is still waiting at 300 ms when the
        // model is closed. The process ends with the model that owns it.
        if (row.oldHelper)
            startOldHelper("hlvr-old", path("out.img"), QStringLiteral("sleep 30"));
        if (row.previousRun)
            writeFile(m_dir / "out.img.mapfile", test::mapfileText(4096, 1024));
        m_world->alertAnswers = {0};
        // The hook runs inside the alert, so the model is gone before the answer gets back to the
        // start. The timer hangs on qApp, which outlives the model.
        if (row.closeInAlert)
            m_world->duringAlert = [this] { m_model.reset(); };
        else
            QTimer::singleShot(300, qApp, [this] { m_model.reset(); });
        // m_model is emptied while the call is under way. The plain pointer serves for this one
        // call and dangles afterwards, so it must not be used again.
        RescueViewModel* model = m_model.get();
        model->startRescue(true);
        // Left in place, the hook would also close the model in the alert of the next row, which
        // may be about a later wait.
        m_world->duringAlert = nullptr;
        EXPECT_EQ(m_model, nullptr);
        EXPECT_EQ(m_world->alerts.size(), 1u);
        // An entry left in the registry would point to a destroyed model.
        EXPECT_TRUE(m_world->registry.runningJobs().empty());
    }
}

}  // namespace
}  // namespace halvora::imaging_screen
