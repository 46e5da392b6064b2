// The benchmark half of the drive test model: starting, watching and
// stopping a run and its results.
#include "test_screen/TestViewModel.h"

#include "diagnostics/BenchEngine.h"
#include "diagnostics/BenchWorkDir.h"
#include "helper/SleepGuard.h"
#include "platform/AdminRoute.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

#include <QFile>
#include <QTimer>

namespace halvora::test_screen {

namespace {

// The interval between two reads of status.json; the end of a run polls directly and does not wait
// for a tick.
constexpr int kPollMilliseconds = 500;

QString overTimeText(int seconds)
{
    return ui::isGerman()
               ? QStringLiteral("Der Benchmark hat seine Höchstdauer von %1 s erreicht und wurde gestoppt.")
                     .arg(seconds)
               : QStringLiteral("The benchmark reached its time limit of %1 s and was stopped.").arg(seconds);
}

// What the user reads when the launcher ended without a final status.
QString exitText(const ui::HelperSession::Ended& end)
{
    // The two codes count as the prompt's answer only when the launcher went through the prompt;
    // otherwise the same number falls through to the helper's own text, or to the bare code when
    // that text is blank. Code 3 with blank errors reads "The helper ended unexpectedly (code 3)."
    const QString text = end.errors.trimmed();
    if (end.throughPrompt && end.exitCode == platform::kPromptDismissedExit)
        return ui::wording("The administrator prompt was cancelled.", "Die Administrator-Abfrage wurde abgebrochen.");
    if (end.throughPrompt && end.exitCode == 127)
        return ui::wording(
            "Administrator rights were not granted, so the drive could not be read. Without them, "
            "choose “Write and read” with a folder on the drive.",
            "Die Administratorrechte wurden nicht erteilt, deshalb konnte das Laufwerk nicht gelesen "
            "werden. Ohne sie „Schreiben und Lesen“ mit einem Ordner auf dem Laufwerk wählen.");
    if (!text.isEmpty())
        return text;
    return (ui::isGerman() ? QStringLiteral("Der Helfer wurde unerwartet beendet (Code ")
                           : QStringLiteral("The helper ended unexpectedly (code ")) +
           QString::number(end.exitCode) + QStringLiteral(").");
}

}  // namespace

// Gives the path for the job, or nothing with the reason left in m_errorText; the caller has to
// emit changed(). An id of sdb gives /dev/sdb, and any mode but "raw" needs a folder.
std::optional<QString> TestViewModel::targetPath()
{
    if (m_mode == QStringLiteral("raw")) {
        const ui::SourceItem* item = selectedSource();
        if (!item) {
            m_errorText = ui::wording("Please choose a drive first.", "Bitte zuerst ein Laufwerk wählen.");
            return std::nullopt;
        }
        return QStringLiteral("/dev/") + item->id;
    }
    if (!m_folderURL) {
        m_errorText = ui::wording("Please choose a folder on the drive to be tested first.",
                                  "Bitte zuerst einen Ordner auf dem zu testenden Laufwerk wählen.");
        return std::nullopt;
    }
    return *m_folderURL;
}

void TestViewModel::startBenchmark()
{
    // A second start would replace m_workDir and m_stopFlag, and the run under way could no longer
    // be watched or stopped.
    if (m_running)
        return;
    m_errorText.clear();
    // A raw run works without a flag. Dropping the old one also makes the late answer of an
    // earlier file run fail the comparison in runBenchInProcess.
    m_stopFlag.reset();
    const auto path = targetPath();
    if (!path) {
        emit changed();
        return;
    }
    diagnostics::BenchWorkDir dir = diagnostics::createBenchWorkDir();
    if (dir.path.empty()) {
        m_errorText = QString::fromStdString(dir.error);
        emit changed();
        return;
    }
    m_workDir = QString::fromStdString(dir.path);
    diagnostics::BenchJob job;
    job.mode = m_mode.toStdString();
    job.path = path->toStdString();
    job.sizeMiB = m_mode == QStringLiteral("raw") ? m_sampleMiB : m_fileSizeMiB;
    job.positions = m_positions;
    job.seconds = m_seconds;
    job.randomTests = m_randomTests;
    job.german = ui::isGerman();
    if (!diagnostics::writeBenchJobFiles(dir, job)) {
        m_errorText =
            ui::isGerman()
                ? QStringLiteral("Die Auftragsdatei des Benchmarks ließ sich nicht in %1 schreiben.").arg(*m_workDir)
                : QStringLiteral("The benchmark's job file could not be written in %1.").arg(*m_workDir);
        emit changed();
        return;
    }
    m_job = job;
    // helperDidExit takes a final m_status as the end of this run, so the status of the run before
    // must not survive.
    m_status.reset();
    // Set before the launch, because helperDidExit ignores an exit and finishBenchmark sends no
    // signal while this is false.
    m_running = true;
    ui::JobRegistry::shared().registerJob(*this);
    startPollTimer();
    emit changed();
    if (m_mode == QStringLiteral("file"))
        runBenchInProcess(job);
    else
        launchHelper();
}

void TestViewModel::startPollTimer()
{
    delete m_pollTimer;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollMilliseconds);
    connect(m_pollTimer, &QTimer::timeout, this, &TestViewModel::pollStatus);
    m_pollTimer->start();
}

void TestViewModel::pollStatus()
{
    if (!m_workDir)
        return;
    QFile file(*m_workDir + QStringLiteral("/status.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    auto status = diagnostics::decodeBenchStatus(std::string_view(bytes.constData(), bytes.size()));
    if (!status)
        return;  // half a file or none yet: keep what is shown
    // Compared before the move overwrites the old status. An unchanged one sends no signal, so the
    // view is not refreshed at every tick.
    const bool same = m_status && *m_status == *status;
    m_status = std::move(*status);
    // A final state does not end the run while the launcher still runs; helperDidExit closes it
    // later. finishBenchmark emits changed() itself, so the signal below is skipped.
    if (m_running && diagnostics::isFinalBenchState(m_status->state) && !m_session.launcherRunning()) {
        finishBenchmark();
        return;
    }
    if (!same)
        emit changed();
}

void TestViewModel::runBenchInProcess(const diagnostics::BenchJob& job)
{
    // Each file run gets a new flag, shared by the model, the thread and the answer, and its
    // address tells runs apart. The work captures copies and not the model, which may be gone
    // before the thread ends.
    m_stopFlag = std::make_shared<std::atomic<std::int32_t>>(0);
    auto flag = m_stopFlag;
    m_tasks.run(
        [job, flag] {
            helper::SleepGuard awake;
            awake.begin("Halvora: Benchmark");
            diagnostics::BenchServices services = diagnostics::BenchServices::system();
            services.stopFlag = flag;
            diagnostics::BenchEngine engine(job, services);
            engine.run();
            return engine.status();
        },
        [this, flag](diagnostics::BenchStatus last) {
            if (flag != m_stopFlag)
                return;  // a later run has started meanwhile
            pollStatus();
            // The engine has ended: a status file it could not write must
            // not leave the run "running" for ever.
            if (m_running) {
                m_status = std::move(last);
                finishBenchmark();
            }
        });
}

void TestViewModel::launchHelper()
{
    m_session.adoptWorkFolder(*m_workDir);
    m_session.enterRegistry(*this);
    delete m_limitTimer;
    m_limitTimer = new QTimer(this);
    m_limitTimer->setSingleShot(true);
    connect(m_limitTimer, &QTimer::timeout, this, &TestViewModel::helperOverTime);
    m_overTime = false;
    // The same single-shot timer serves twice: for the run limit, then, restarted by
    // helperOverTime, for the grace period after the stop.
    m_limitTimer->start(m_services.rawRunLimitSeconds * 1000);
    m_session.launch(
        m_services.executablePath(), [this](const ui::HelperSession::Ended& end) { helperDidExit(end); },
        [this](const QString& why) {
            m_errorText = why;
            finishBenchmark();
        });
}

// Can run twice for one benchmark. With a limit of 600 s and a grace of 30 s, the call at 600 s
// asks the helper to stop, and the one at 630 s ends the run here even if the helper is still
// working.
void TestViewModel::helperOverTime()
{
    if (!m_running)
        return;
    m_errorText = overTimeText(m_services.rawRunLimitSeconds);
    if (!m_overTime) {
        m_overTime = true;
        stopBenchmark();
        m_limitTimer->start(m_services.stopGraceSeconds * 1000);
        emit changed();
        return;
    }
    // The helper did not end after its stop: give up watching it (it
    // cannot be killed from here: it runs as root).
    m_session.forgetLauncher();
    pollStatus();
    if (m_running)
        finishBenchmark();
}

void TestViewModel::helperDidExit(const ui::HelperSession::Ended& end)
{
    if (!m_running)
        return;
    // The helper may have written its final state after the last tick, up to 500 ms ago.
    pollStatus();
    if (!m_running)
        return;  // the poll read the final state
    // Reached when the poll stored a final state but left the run open because the session still
    // counted the launcher as running.
    if (m_status && diagnostics::isFinalBenchState(m_status->state)) {
        finishBenchmark();
        return;
    }
    if (!m_overTime)  // else the time-limit text stays
        m_errorText = exitText(end);
    finishBenchmark();
}

// The common end of file and raw runs. The status, job and work folder stay, so the results can
// still be shown and copied; a repeated call finds no timers and sends no second signal.
void TestViewModel::finishBenchmark()
{
    delete m_pollTimer;
    m_pollTimer = nullptr;
    delete m_limitTimer;
    m_limitTimer = nullptr;
    const bool was = m_running;
    m_running = false;
    ui::JobRegistry::shared().unregisterJob(*this);
    if (was)
        emit changed();
}

void TestViewModel::stopBenchmark()
{
    // The flag reaches an engine on a thread of this process. A raw run has none and learns of the
    // stop through the control file, which is written in both modes.
    if (m_stopFlag && m_running)
        m_stopFlag->store(1);
    if (m_workDir)
        diagnostics::requestBenchStop((*m_workDir + QStringLiteral("/control")).toStdString());
}

QString TestViewModel::resultsText() const
{
    if (!m_status)
        return {};
    QStringList lines{QStringLiteral("Halvora – Benchmark")};
    const ui::SourceItem* item = selectedSource();
    // Without a selected drive this stays an empty line, so the results still begin on the third
    // line.
    lines << (item ? item->title.trimmed() : QString());
    for (const diagnostics::BenchResult& result : m_status->results)
        lines << QString::fromStdString(result.label) + QStringLiteral(": ") + QString::fromStdString(result.value);
    return lines.join(QLatin1Char('\n'));
}

void TestViewModel::copyResults()
{
    m_services.setClipboard(resultsText());
}

}  // namespace halvora::test_screen
