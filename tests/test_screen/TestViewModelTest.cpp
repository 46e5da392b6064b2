/*
 * Exercises the screen's model without a window, from listing drives and reading a report to
 * seeing a benchmark through to its end. The answers come from the fixture's FakeSystem. Since the
 * work runs in the background, a test starts something, lets qWaitFor turn the event loop until
 * loadingSources, reading or running drops, and then looks at the model's state. Raw runs launch a
 * program: usually a small shell script that leaves a status file in the job's folder, once the
 * real executable on a loop device. File runs use the engine inside this process. Both kinds are
 * steered through the control file in the work folder, where a stop writes the word "stop".
 */
#include "test_screen/ModelFixture.h"

#include "diagnostics/BenchJob.h"
#include "diagnostics/BenchStatus.h"
#include "platform/LoopDevice.h"
#include "support/NumericLocale.h"
#include "support/PatternBytes.h"
#include "ui/HelperSession.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <regex>

namespace halvora::test_screen {
namespace {

namespace fs = std::filesystem;

// Compares the address of the model's StoppableJob part, so identity counts and not the job's
// title. The tests ask this next to running(), because the registry is where the quit guard finds
// the jobs it has to stop.
bool registered(const TestViewModel& vm)
{
    for (ui::StoppableJob* job : ui::JobRegistry::shared().runningJobs())
        if (job == &vm)
            return true;
    return false;
}

using LoadSources = ModelTest;

// Four listings run on one model, so each starts from the selection the one before it left. Of the
// first four items the two made by partition() never reach sources().
TEST_F(LoadSources, KeepsWholeDrivesOnlyAndTheSelectionWhileItIsListed)
{
    auto vm = makeModel();
    // The list is assigned without the lock because no listing runs yet. The later assignments can
    // do the same, as listDrives has waited for the previous answer.
    fake->drives = {drive("sda"), partition("sda1", "sda"), drive("sdb"), partition("sdb1", "sdb")};
    listDrives(*vm);
    ASSERT_EQ(vm->sources().size(), 2u);
    EXPECT_EQ(vm->sources()[0].id, "sda");
    EXPECT_EQ(vm->sources()[1].id, "sdb");
    EXPECT_EQ(vm->selectedID(), "sda") << "nothing chosen: the first drive";

    vm->setSelectedID(QStringLiteral("sdb"));
    fake->drives = {drive("sda"), drive("sdb")};
    listDrives(*vm);
    EXPECT_EQ(vm->selectedID(), "sdb");

    // The new drive stands first and sda is still listed behind it. That tells "take the first of
    // the list" apart from "go back to the earlier default", which would give sda.
    fake->drives = {drive("sdc"), drive("sda")};
    listDrives(*vm);
    EXPECT_EQ(vm->selectedID(), "sdc") << "the chosen drive is gone: the first one";

    // The answer is not empty, but nothing in it is a whole drive. The selection has to fall from
    // sdc to an empty string, although sdc1 names sdc as its whole drive.
    fake->drives = {partition("sdc1", "sdc")};
    listDrives(*vm);
    EXPECT_TRUE(vm->sources().empty());
    EXPECT_EQ(vm->selectedID(), "");
}

// The worker is held at a gate while the model is destroyed. A destructor that waited for the
// worker would hang here for good, since the gate opens only after the closing brace.
TEST_F(LoadSources, AnAnswerAfterTheModelHasGoneIsDropped)
{
    // The lambda's copy of the pointer keeps the flag alive for as long as the worker polls it,
    // and the flag is atomic because two threads use it.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    TestServices services = fakeServices(fake);
    services.listSources = [gate] {
        while (!gate->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::vector<ui::SourceItem>{drive("sda")};
    };
    // The count covers the whole process, so the test waits for its earlier value and not for
    // zero; other work may still be unfinished.
    const std::size_t before = ui::BackgroundTasks::unfinished();
    {
        TestViewModel vm(services);
        vm.loadSources();
        EXPECT_TRUE(vm.loadingSources());
    }  // the listing still hangs: destroying the model must not wait for it
    // Opening the gate lets the late answer come while the event loop turns, which is when a
    // delivery to the destroyed model would show. Waiting for the count also keeps the worker from
    // running on into the next test.
    gate->store(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui::BackgroundTasks::unfinished() == before; }, 5000));
}

using ReadReport = ModelTest;

// The gate keeps the first build going while a second readReport is made. One recorded request at
// the end proves that the second call was dropped and not queued.
TEST_F(ReadReport, BuildsForTheChosenWholeDriveOnceAtATime)
{
    auto vm = makeModel();
    vm->readReport(false);
    EXPECT_FALSE(vm->reading()) << "no drive listed";

    auto gate = std::make_shared<std::atomic<bool>>(false);
    fake->build = [gate](const diagnostics::DriveReportRequest& request) {
        while (!gate->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        diagnostics::DriveReport report;
        // The value carries the requested disk name, so the check below can tell a report of
        // nvme0n1 from one of sda, which is the default choice after the listing.
        report.summary.push_back(diagnostics::InfoRow::make("Model", "Disk of " + request.diskName));
        return report;
    };
    fake->drives = {drive("sda"), drive("nvme0n1")};
    listDrives(*vm);
    vm->setSelectedID(QStringLiteral("nvme0n1"));
    // The argument true asks for the administrator route, which shows up as a callable admin
    // reader in the request.
    vm->readReport(true);
    EXPECT_TRUE(vm->reading());
    EXPECT_FALSE(vm->report());
    vm->readReport(false);  // ignored while the first is built
    gate->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->reading(); }, 5000));
    ASSERT_TRUE(vm->report());
    EXPECT_EQ(vm->reportDrive(), "nvme0n1");
    EXPECT_EQ(vm->report()->summary.front().value, "Disk of nvme0n1");
    // The requests are read without the lock: the build that appended to them has ended, as
    // reading() shows.
    ASSERT_EQ(fake->requests.size(), 1u);
    EXPECT_EQ(fake->requests[0].diskName, "nvme0n1");
    EXPECT_TRUE(static_cast<bool>(fake->requests[0].admin)) << "administrator route asked for";

    // The model accepts an id that no listed drive has. readReport then finds no drive to read and
    // starts nothing, and the report of nvme0n1 is left alone.
    vm->setSelectedID(QStringLiteral("gone"));
    vm->readReport(false);
    EXPECT_FALSE(vm->reading()) << "a choice that is not listed";
    EXPECT_TRUE(vm->report()) << "the report stays while another drive is chosen";
}

// The report is built while the interface is German and copied after a switch to English. The copy
// has to follow the language the report was built in, or German rows would stand under English
// headings.
TEST_F(ReadReport, CopyPutsTheDriveAndTheReportTextInTheReportsLanguage)
{
    // The scope puts back the language that was set before the test, even though the test itself
    // changes it again halfway.
    LanguageScope german("de");
    auto vm = makeModel();
    vm->copyReport();
    EXPECT_EQ(fake->clipboard, "") << "no report, nothing copied";
    fake->drives = {drive("sdb")};
    fake->build = [](const diagnostics::DriveReportRequest& request) {
        diagnostics::DriveReport report;
        report.summary.push_back(diagnostics::InfoRow::make(request.german ? "Modell" : "Model", "X"));
        report.notes.push_back(request.german ? "Hinweis" : "Note");
        return report;
    };
    listDrives(*vm);
    vm->readReport(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->reading(); }, 5000));
    ui::LangStore::shared().setCode(QStringLiteral("en"));
    vm->copyReport();
    // The expected text is a title line with the drive, an empty line and then the report text,
    // asked for in German by the argument true.
    EXPECT_EQ(fake->clipboard, QStringLiteral("Halvora – sdb\n\n") +
                                   QString::fromStdString(diagnostics::reportText(*vm->report(), true)));
    // This check does not go through reportText, so it still holds the copy to German if both
    // sides above were wrong in the same way.
    EXPECT_TRUE(fake->clipboard.contains(QStringLiteral("Modell")));
}

// The fake chooser answers in turn with nothing, a path and nothing again. An empty optional
// stands for a cancelled dialog, so the first call leaves no folder and the third keeps the one
// from the second.
TEST_F(ModelTest, ChooseFolderKeepsTheFolderOnlyWhenConfirmed)
{
    auto vm = makeModel();
    vm->chooseFolder();
    EXPECT_FALSE(vm->folderURL());
    ASSERT_EQ(fake->choosers.size(), 1);
    EXPECT_EQ(fake->choosers[0], QStringLiteral("Choose|Folder on the drive to be tested"));
    fake->chosenFolder = QStringLiteral("/media/usb");
    vm->chooseFolder();
    EXPECT_EQ(vm->folderURL(), QStringLiteral("/media/usb"));
    fake->chosenFolder.reset();
    vm->chooseFolder();
    EXPECT_EQ(vm->folderURL(), QStringLiteral("/media/usb")) << "a cancel changes nothing";
}

// Every refusal case supplies what the other mode needs: the raw cases have a folder but no drive,
// the file cases a drive but no folder. A text from the wrong check would therefore be noticed.
// The last case has both and fails later, when the work folder is made.
TEST_F(ModelTest, StartRefusalsLeaveTheirTextAndStayIdle)
{
    // A plain file is used as the parent of a folder. Creating something below it fails even for
    // root, whom permission bits would not stop.
    const fs::path notAFolder = m_tmp.path() / "plain-file";
    test::writeFile(notAFolder, "x");
    const struct {
        const char* name;
        const char* language;
        const char* mode;
        bool listDrive;
        bool folder;
        bool brokenTemp;
        const char* expected;  // nullptr: the system's words, not empty
    } cases[] = {
        {"raw, no drive", "en", "raw", false, true, false, "Please choose a drive first."},
        {"raw, no drive, German", "de", "raw", false, true, false, "Bitte zuerst ein Laufwerk wählen."},
        {"file, no folder", "en", "file", true, false, false,
         "Please choose a folder on the drive to be tested first."},
        {"file, no folder, German", "de", "file", true, false, false,
         "Bitte zuerst einen Ordner auf dem zu testenden Laufwerk wählen."},
        {"other mode checks like file", "en", "fast", true, false, false,
         "Please choose a folder on the drive to be tested first."},
        {"work folder cannot be made", "en", "file", true, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageScope language(c.language);
        // A new model for each case starts without an error text, so one left by the case before
        // cannot pass for this one's.
        auto vm = makeModel();
        fake->drives = c.listDrive ? std::vector<ui::SourceItem>{drive("sdb")} : std::vector<ui::SourceItem>{};
        listDrives(*vm);
        vm->setMode(QString::fromUtf8(c.mode));
        if (c.folder) {
            fake->chosenFolder = QString::fromStdString(m_tmp.path().string());
            vm->chooseFolder();
        }
        // TMPDIR is broken only around the start and put back right after it, so the bad path
        // reaches the making of the work folder and nothing later.
        if (c.brokenTemp)
            ::setenv("TMPDIR", (notAFolder / "sub").c_str(), 1);
        vm->startBenchmark();
        ::setenv("TMPDIR", m_tmp.path().c_str(), 1);
        // The system's wording differs between platforms and languages, so without an expected
        // text the test only asks that there is one.
        if (c.expected)
            EXPECT_EQ(vm->errorText(), QString::fromUtf8(c.expected));
        else
            EXPECT_FALSE(vm->errorText().isEmpty());
        EXPECT_FALSE(vm->running());
        EXPECT_FALSE(vm->status());
        EXPECT_FALSE(registered(*vm));
    }
}

// A stand-in for the helper: copies `status` (if any) into the job's
// folder, writes `errors` on standard error and exits with `code`, after
// `linger` seconds.
QString fakeHelper(const fs::path& dir, const std::optional<diagnostics::BenchStatus>& status, const char* errors,
                   int code, double linger = 0)
{
    // The count goes on over all calls, so no script replaces an earlier one. Script and status
    // file share the number: the first call makes helper-1.sh and, if a status is given,
    // status-1.json.
    static int made = 0;
    const fs::path script = dir / ("helper-" + std::to_string(++made) + ".sh");
    // A first argument other than --bench ends the script with code 99, which turns a wrong call
    // into an unexpected end. The second argument is the job file, and its folder is the work
    // folder.
    std::string text = "#!/bin/sh\n[ \"$1\" = --bench ] || exit 99\n";
    if (status) {
        const fs::path source = dir / ("status-" + std::to_string(made) + ".json");
        test::writeFile(source, diagnostics::encodeBenchStatus(*status));
        // The copy comes before the sleep, so the model can see the status while the helper is
        // still running.
        text += "cp '" + source.string() + "' \"$(dirname \"$2\")/status.json\"\n";
    }
    // A linger of 0.3 is written as 0.300000. POSIX asks only for whole seconds, so the script
    // relies on a sleep that takes fractions.
    text += "sleep " + std::to_string(linger) + "\n";
    // The text passes through '%s', so a percent sign in it stays as it is. It must not contain a
    // single quote, which would end the shell's quoting.
    text += std::string("printf '%s' '") + errors + "' >&2\nexit " + std::to_string(code) + "\n";
    test::writeFile(script, text);
    ::chmod(script.c_str(), 0755);
    return QString::fromStdString(script.string());
}

// Progress is 1 whatever the state, so a "running" status made here differs from a "finished" one
// by the state word alone.
diagnostics::BenchStatus statusIn(const char* state)
{
    diagnostics::BenchStatus status;
    status.state = state;
    status.stage = "Reading";
    status.progress = 1;
    status.points.push_back({1, "read", 0, 120});
    status.results.push_back({"seq_avg", "Read average", "120.0 MB/s"});
    return status;
}

// Raw runs start a separate program, and the fixture is limited to root so that no password prompt
// can block a test.
class RawRoute : public ModelTest {
protected:
    void SetUp() override
    {
        // The base part has to run before the skip. googletest calls TearDown after a skip too,
        // and without the value saved here it would unset TMPDIR instead of putting it back.
        ModelTest::SetUp();
        // Not as root, the route asks pkexec for a password.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper route without a prompt needs the tests to run as root";
    }

    void TearDown() override
    {
        // A launcher the model stopped watching is left to end on its own;
        // let it, so its process object is freed before the program ends.
        EXPECT_TRUE(QTest::qWaitFor([] { return ui::HelperSession::runningOrphans() == 0; }, 20000));
        ModelTest::TearDown();
    }

    // The mode is not set because a new model starts in "raw". The values given here are the ones
    // the job test expects to find again.
    std::unique_ptr<TestViewModel> rawModel(const QString& executable)
    {
        fake->executable = executable;
        fake->drives = {drive("sdzz", "Test drive")};
        auto vm = makeModel();
        listDrives(*vm);
        vm->setPositions(16);
        vm->setSampleMiB(256);
        vm->setSeconds(3);
        vm->setRandomTests(false);
        return vm;
    }
};

TEST_F(RawRoute, TheJobNamesTheDriveAndTheReadAmount)
{
    LanguageScope german("de");
    auto vm = rawModel(fakeHelper(m_tmp.path(), std::nullopt, "", 0));
    vm->startBenchmark();
    ASSERT_TRUE(vm->job());
    // The reference points into the model, so it must not be used after another start; this test
    // makes just one.
    const diagnostics::BenchJob& job = *vm->job();
    EXPECT_EQ(job.mode, "raw");
    EXPECT_EQ(job.path, "/dev/sdzz");
    EXPECT_EQ(job.sizeMiB, 256);
    EXPECT_EQ(job.positions, 16);
    EXPECT_EQ(job.seconds, 3);
    EXPECT_FALSE(job.randomTests);
    EXPECT_TRUE(job.german);
    ASSERT_TRUE(vm->workDir());
    EXPECT_TRUE(QFileInfo(*vm->workDir()).fileName().startsWith(QStringLiteral("hlvb-")));
    EXPECT_EQ(job.statusPath, vm->workDir()->toStdString() + "/status.json");
    EXPECT_EQ(job.controlPath, vm->workDir()->toStdString() + "/control");
    // What the helper will read is decoded again and compared as a whole, so a field lost in the
    // encoding is noticed even if no line above names it.
    EXPECT_EQ(diagnostics::decodeBenchJob(test::readFile(vm->workDir()->toStdString() + "/job.json")), job);
    EXPECT_EQ(test::readFile(job.controlPath), "run");
    EXPECT_TRUE(vm->running());
    EXPECT_TRUE(registered(*vm));
    // The script leaves no status, so the exit of the process is all that can end this run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 10000));
    EXPECT_FALSE(registered(*vm));
}

// A final state in the status file outranks the exit code: "failed" with code 1 gives no error
// text. Without a final state the trimmed standard error becomes the error text, and if that is
// blank, as with " \n", a sentence naming the code takes its place.
TEST_F(RawRoute, TheHelpersEndGivesTheRunsOutcome)
{
    const struct {
        const char* name;
        const char* language;
        std::optional<diagnostics::BenchStatus> status;
        const char* errors;
        int code;
        const char* expectedError;
        const char* expectedState;  // nullptr: no status
    } cases[] = {
        {"a final status", "en", statusIn("finished"), "", 0, "", "finished"},
        {"a failed run shows its message, not an error", "en", statusIn("failed"), "", 1, "", "failed"},
        {"no final status, with an error text", "en", statusIn("running"), "  The drive vanished.\n", 1,
         "The drive vanished.", "running"},
        {"no status and no text", "en", std::nullopt, "", 3, "The helper ended unexpectedly (code 3).", nullptr},
        {"no status and no text, German", "de", std::nullopt, " \n", 2, "Der Helfer wurde unerwartet beendet (Code 2).",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageScope language(c.language);
        auto vm = rawModel(fakeHelper(m_tmp.path(), c.status, c.errors, c.code));
        vm->startBenchmark();
        ASSERT_TRUE(vm->running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 10000));
        EXPECT_EQ(vm->errorText(), QString::fromUtf8(c.expectedError));
        // A status that is not final stays as last seen. In the third case the run is over and has
        // an error text while the status still says "running".
        if (c.expectedState) {
            ASSERT_TRUE(vm->status());
            EXPECT_EQ(vm->status()->state, c.expectedState);
        } else {
            EXPECT_FALSE(vm->status());
        }
        EXPECT_FALSE(registered(*vm));
    }
}

// As root no prompt is shown, so its end is passed to helperDidExit by hand. The codes are those
// of pkexec: 126 for a dismissed prompt, 127 for rights that were not given.
TEST_F(RawRoute, ThePromptsOwnEndsHaveTheirTexts)
{
    const struct {
        const char* language;
        int code;
        const char* expected;
    } cases[] = {
        {"en", 126, "The administrator prompt was cancelled."},
        {"de", 126, "Die Administrator-Abfrage wurde abgebrochen."},
        {"en", 127,
         "Administrator rights were not granted, so the drive could not be read. Without them, choose “Write and "
         "read” with a folder on the drive."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        LanguageScope language(c.language);
        // The launcher lingers, so the prompt's end arrives while it is known.
        auto vm = rawModel(fakeHelper(m_tmp.path(), std::nullopt, "", 0, 0.3));
        vm->startBenchmark();
        ASSERT_TRUE(vm->running());
        // The launcher's own words are passed along but must not appear, because for these two
        // codes the model's own text replaces them.
        vm->helperDidExit({c.code, QStringLiteral("Error executing command as another user: Request dismissed"), true});
        EXPECT_FALSE(vm->running()) << "the run ends at once";
        EXPECT_EQ(vm->errorText(), QString::fromUtf8(c.expected));
        EXPECT_FALSE(vm->status());
        // Half a second outlasts the launcher's 0.3 s. If its real exit, with code 0 and no
        // status, counted as a second end, the text would change to the one for an unexpected end.
        QTest::qWait(500);  // the real launcher ends later and changes nothing
        EXPECT_EQ(vm->errorText(), QString::fromUtf8(c.expected));
    }
}

// The status is there at once and the script then sleeps for 2 s. In between the model shows
// "finished" but must still count as running, since a process is at work.
TEST_F(RawRoute, AFinalStatusEndsTheRunOnlyOnceTheHelperHasEnded)
{
    auto vm = rawModel(fakeHelper(m_tmp.path(), statusIn("finished"), "", 0, 2));
    vm->startBenchmark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->status().has_value(); }, 5000));
    EXPECT_EQ(vm->status()->state, "finished");
    EXPECT_TRUE(vm->running()) << "the helper still runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 10000));
    EXPECT_EQ(vm->errorText(), "");
}

// With a limit of 1 s and a grace of 1 s, "stop" is written after about one second. The first
// helper looks every 0.1 s and ends by itself; the second sleeps for 5 s, so the model gives up
// watching it after about two. TearDown waits for that one to end.
TEST_F(RawRoute, AtTheTimeLimitTheRunIsStoppedAndAtLastNoLongerWatched)
{
    // One helper stops when asked (it writes "stopped" once the control
    // word says so), the other never ends on its own.
    const fs::path stopped = m_tmp.path() / "stopped.json";
    test::writeFile(stopped, diagnostics::encodeBenchStatus(statusIn("stopped")));
    // The loop needs the control file to hold exactly the word "stop"; the shell drops only a line
    // break at its end.
    const fs::path polite = m_tmp.path() / "polite.sh";
    test::writeFile(polite,
                    "#!/bin/sh\nd=$(dirname \"$2\")\n"
                    "while [ \"$(cat \"$d/control\")\" != stop ]; do sleep 0.1; done\n"
                    "cp '" +
                        stopped.string() + "' \"$d/status.json\"\n");
    ::chmod(polite.c_str(), 0755);
    const struct {
        const char* name;
        QString helper;
        const char* expectedState;  // nullptr: no status
    } cases[] = {
        {"the helper stops", QString::fromStdString(polite.string()), "stopped"},
        {"the helper never ends", fakeHelper(m_tmp.path(), std::nullopt, "", 0, 5), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two limits are fields of the services, so this test builds its model itself instead
        // of calling makeModel, which uses the defaults.
        TestServices services = fakeServices(fake);
        services.rawRunLimitSeconds = 1;
        services.stopGraceSeconds = 1;
        fake->executable = c.helper;
        fake->drives = {drive("sdzz")};
        TestViewModel vm(services);
        listDrives(vm);
        vm.setRandomTests(false);
        vm.startBenchmark();
        ASSERT_TRUE(vm.running());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.running(); }, 10000));
        // Both helpers lead to the same text, also the one that left a "stopped" status: the limit
        // is the reason to show. The 1 s comes from rawRunLimitSeconds.
        EXPECT_EQ(vm.errorText(), "The benchmark reached its time limit of 1 s and was stopped.");
        EXPECT_EQ(test::readFile(vm.workDir()->toStdString() + "/control"), "stop");
        if (c.expectedState) {
            ASSERT_TRUE(vm.status());
            EXPECT_EQ(vm.status()->state, c.expectedState);
        } else {
            EXPECT_FALSE(vm.status());
        }
        EXPECT_FALSE(registered(vm));
    }
}

// Nothing is asked right after the start, because the failure may be known at once or arrive
// through the event loop. The wait covers both.
TEST_F(RawRoute, AHelperThatCannotStartEndsTheRunWithTheSystemsWords)
{
    auto vm = rawModel(QString::fromStdString((m_tmp.path() / "missing-program").string()));
    vm->startBenchmark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 5000));
    EXPECT_FALSE(vm->errorText().isEmpty());
    EXPECT_FALSE(registered(*vm));
}

// The real executable takes the place of the script, so the job file, the reading, the status file
// and the end are tested together.
TEST_F(RawRoute, ARealRunOnALoopDeviceThroughTheScreensRoute)
{
    const fs::path image = m_tmp.path() / "drive.bin";
    test::writeFile(image, test::patternBytes(128u << 20));
    std::string error;
    // Loop devices are often unavailable, for example in containers, so a failed attach skips the
    // test. The variable stays in scope until after the run that reads the device.
    auto loop = platform::LoopDevice::attach(image.string(), {}, error);
    if (!loop)
        GTEST_SKIP() << "no loop device here: " << error;
    // A path such as /dev/loop0 is cut to loop0, because the model puts /dev/ in front of the
    // drive's id when it fills the job.
    const std::string name = fs::path(loop->device()).filename().string();
    fake->executable = QStringLiteral(HALVORA_EXE);
    fake->drives = {drive(name.c_str(), "Loop drive")};
    auto vm = makeModel();
    listDrives(*vm);
    vm->setPositions(8);
    vm->setSampleMiB(16);
    vm->setRandomTests(false);
    vm->startBenchmark();
    ASSERT_TRUE(vm->running()) << vm->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 60000));
    EXPECT_EQ(vm->errorText(), "");
    ASSERT_TRUE(vm->status());
    EXPECT_EQ(vm->status()->state, "finished") << vm->status()->message;
    // One point is expected for each of the 8 positions set above.
    EXPECT_EQ(vm->status()->points.size(), 8u);
    EXPECT_TRUE(vm->status()->metric("curve_avg"));
    EXPECT_FALSE(vm->status()->results.empty());
}

// No root is needed, as no helper is launched. Two temporary folders are in use: this one receives
// the test file, while the work folder goes below TMPDIR.
class FileRun : public ModelTest {
protected:
    std::unique_ptr<TestViewModel> fileModel(int sizeMiB, bool profiles)
    {
        // The folder has to be in the fake before chooseFolder asks for it. The spaces around the
        // drive's title are there for the check that the copied text trims them.
        fake->chosenFolder = QString::fromStdString(folder.path().string());
        fake->drives = {drive("sdq", "  Stick  ")};
        auto vm = makeModel();
        listDrives(*vm);
        vm->setMode(QStringLiteral("file"));
        vm->chooseFolder();
        vm->setFileSizeMiB(sizeMiB);
        vm->setRandomTests(profiles);
        vm->setSeconds(3);
        return vm;
    }

    test::TempDir folder;
};

TEST_F(FileRun, RunsInThisProcessToFinishedWithPointsAndResults)
{
    auto vm = fileModel(64, false);
    EXPECT_EQ(vm->resultsText(), "") << "no status yet";
    vm->startBenchmark();
    ASSERT_TRUE(vm->running()) << vm->errorText().toStdString();
    ASSERT_TRUE(vm->job());
    EXPECT_EQ(vm->job()->mode, "file");
    EXPECT_EQ(vm->job()->path, folder.path().string());
    EXPECT_EQ(vm->job()->sizeMiB, 64) << "the file size, not the read amount";
    EXPECT_TRUE(registered(*vm));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 60000));
    ASSERT_TRUE(vm->status());
    EXPECT_EQ(vm->status()->state, "finished") << vm->status()->message;
    // A fast disk writes the file within the first second, before the curve
    // gets its first point; the raw run below checks the curve.
    for (const auto& point : vm->status()->points)
        EXPECT_GT(point.y, 0.0);
    EXPECT_FALSE(vm->status()->results.empty());
    EXPECT_TRUE(vm->status()->metric("w_avg"));
    EXPECT_TRUE(vm->status()->metric("r_avg"));
    EXPECT_EQ(vm->errorText(), "");
    EXPECT_FALSE(registered(*vm));

    const QStringList lines = vm->resultsText().split(QLatin1Char('\n'));
    // Two heading lines and one line per result: three results give five lines. A line break at
    // the end would add an empty one and fail here.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(2 + vm->status()->results.size()));
    EXPECT_EQ(lines[0], "Halvora – Benchmark");
    EXPECT_EQ(lines[1], "Stick") << "the drive's title, trimmed";
    const auto& first = vm->status()->results.front();
    EXPECT_EQ(lines[2], QString::fromStdString(first.label + ": " + first.value));
    vm->copyResults();
    EXPECT_EQ(fake->clipboard, vm->resultsText());
}

// C formatting takes its decimal sign from LC_NUMERIC, so a rate could come out as "120,0". The
// copied text has to keep the full stop although both locale and interface are German.
TEST_F(FileRun, UnderAGermanNumericLocaleTheCopiedRatesKeepTheFullStop)
{
    // The window's own process, where Qt has taken LC_NUMERIC from a German
    // desktop; the run is in German as well.
    test::GermanNumbers numbers;
    if (!numbers.active())
        GTEST_SKIP() << "no German numeric locale: " << numbers.why();
    LanguageScope german("de");
    auto vm = fileModel(64, false);
    vm->startBenchmark();
    ASSERT_TRUE(vm->running()) << vm->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 60000));
    ASSERT_TRUE(vm->status());
    EXPECT_EQ(vm->status()->state, "finished") << vm->status()->message;
    vm->copyResults();
    // One digit after a full stop is required: "120.0 MB/s" matches, "120,0 MB/s" and "120 MB/s"
    // do not.
    const std::regex rateLine(".*: [0-9]+\\.[0-9] MB/s");
    int rates = 0;
    for (const QString& line : fake->clipboard.split(QLatin1Char('\n'))) {
        if (!line.contains(QStringLiteral("MB/s")))
            continue;
        ++rates;
        EXPECT_TRUE(std::regex_match(line.toStdString(), rateLine)) << line.toStdString();
    }
    // Without a count the loop would also pass on a text that has no rates at all.
    EXPECT_GE(rates, 2) << "the write and the read average at least";
}

// A file of 512 MiB together with the profiles makes the run long enough to be stopped midway.
TEST_F(FileRun, StopMidRunEndsStopped)
{
    auto vm = fileModel(512, true);
    vm->startBenchmark();
    // The wait for a "running" status makes sure that the engine has begun; a stop before that
    // would test something else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->status() && vm->status()->state == "running"; }, 20000));
    vm->stopBenchmark();
    // The word is in the file as soon as stopBenchmark returns, while the engine notices it later.
    // Hence the wait that follows.
    EXPECT_EQ(test::readFile(vm->workDir()->toStdString() + "/control"), "stop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 10000));
    EXPECT_EQ(vm->status()->state, "stopped");
    EXPECT_EQ(vm->errorText(), "");
}

TEST_F(FileRun, TheQuitGuardsStopEndsTheRunWithinAboutASecond)
{
    auto vm = fileModel(512, true);
    vm->startBenchmark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->status() && vm->status()->state == "running"; }, 20000));
    // The list holds plain pointers into living models, so jobs[0] is good only while vm exists.
    const auto jobs = ui::JobRegistry::shared().runningJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->jobTitle(), "Drive test");
    QElapsedTimer clock;
    clock.start();
    jobs[0]->requestStop();
    // Stopping is only a request: a call that waited for the engine would freeze the window, and
    // 200 ms tells the two apart.
    EXPECT_LT(clock.elapsed(), 200) << "requestStop returns at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs[0]->running(); }, 10000));
    // The time is counted from before the request. The bound of 2.5 s leaves a slow machine some
    // room above the second in the test's name.
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_EQ(vm->status()->state, "stopped");
    EXPECT_TRUE(ui::JobRegistry::shared().runningJobs().empty());
}

TEST_F(FileRun, AStatusThatNeverArrivesStillEndsTheRunWhenTheEngineEnds)
{
    // The test file's folder vanishes: the engine fails at once, and its
    // final status is what the screen shows even if the file is unreadable.
    auto vm = fileModel(64, false);
    // The start checks that a folder was chosen, not that it exists. The run therefore begins and
    // ends as "failed" with a message, where a refusal would leave no status.
    fake->chosenFolder = QString::fromStdString((folder.path() / "gone").string());
    vm->chooseFolder();
    vm->startBenchmark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->running(); }, 20000));
    ASSERT_TRUE(vm->status());
    EXPECT_EQ(vm->status()->state, "failed");
    EXPECT_FALSE(vm->status()->message.empty());
}

}  // namespace
}  // namespace halvora::test_screen
