#pragma once

#include "diagnostics/BenchJob.h"
#include "diagnostics/BenchStatus.h"
#include "diagnostics/DriveReport.h"
#include "test_screen/TestServices.h"
#include "ui/BackgroundTasks.h"
#include "ui/HelperSession.h"
#include "ui/SourceItem.h"
#include "ui/StoppableJob.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace halvora::test_screen {

// The drive test screen's state: the whole drives, the drive report of the
// chosen drive and the benchmark settings. Made with no arguments, it
// starts no work, timer, process or file access: the main window relies on
// that when it builds the screen at start.
//
// The drive list and the report are made on threads the model never waits
// for; their answers arrive on the main thread and are dropped when the
// model has gone meanwhile, so closing the window never waits for smartctl.
class TestViewModel : public QObject, public ui::StoppableJob {
    Q_OBJECT
public:
    explicit TestViewModel(QObject* parent = nullptr);
    explicit TestViewModel(TestServices services, QObject* parent = nullptr);
    ~TestViewModel() override;

    const std::vector<ui::SourceItem>& sources() const { return m_sources; }
    const QString& selectedID() const { return m_selectedID; }
    // The listed whole drive whose id is selectedID(), if any.
    const ui::SourceItem* selectedSource() const;
    bool loadingSources() const { return m_loadingSources; }
    const std::optional<diagnostics::DriveReport>& report() const { return m_report; }
    // Counts every change of report(), so a view knows when to rebuild.
    quint64 reportGeneration() const { return m_reportGeneration; }
    bool reading() const { return m_reading; }
    const QString& reportDrive() const { return m_reportDrive; }
    const QString& mode() const { return m_mode; }
    int positions() const { return m_positions; }
    int sampleMiB() const { return m_sampleMiB; }
    int fileSizeMiB() const { return m_fileSizeMiB; }
    int seconds() const { return m_seconds; }
    bool randomTests() const { return m_randomTests; }
    const std::optional<QString>& folderURL() const { return m_folderURL; }
    const QString& errorText() const { return m_errorText; }
    const std::optional<diagnostics::BenchStatus>& status() const { return m_status; }
    // The work folder of the current or last benchmark.
    const std::optional<QString>& workDir() const { return m_workDir; }
    // The job of the current or last benchmark, as it was written.
    const std::optional<diagnostics::BenchJob>& job() const { return m_job; }

    // The fields the screen edits directly.
    void setSelectedID(const QString& id);
    void setMode(const QString& mode);
    void setPositions(int positions);
    void setSampleMiB(int mebibytes);
    void setFileSizeMiB(int mebibytes);
    void setSeconds(int seconds);
    void setRandomTests(bool on);

    // Reads the drive list again; a listing under way is not waited for,
    // each answer is applied when it comes.
    void loadSources();
    // Builds the report of the selected drive; `admin` reads smartctl with
    // administrator rights. Ignored while a report is being built.
    void readReport(bool admin);
    // "Halvora – <drive>", a blank line and the report as text.
    void copyReport();
    void chooseFolder();

    // Checks the settings and starts a benchmark: a test file in the chosen
    // folder on a thread of this process, or the raw drive through the
    // administrator route. A refusal leaves its text in errorText().
    void startBenchmark();
    // Writes "stop" for the running benchmark and returns at once; running()
    // turns false when the run has ended.
    void stopBenchmark();
    // "Halvora – Benchmark", the drive's title and one "label: value" line
    // per result; empty without a status.
    QString resultsText() const;
    void copyResults();

    // The end of the administrator route's launcher (called by its session;
    // public so the outcomes can be tested one by one).
    void helperDidExit(const ui::HelperSession::Ended& end);

    // StoppableJob
    QString jobTitle() const override;
    bool running() const override { return m_running; }
    void requestStop() override;

signals:
    void changed();

private:
    void applySources(std::vector<ui::SourceItem> list);
    void applyReport(diagnostics::DriveReport report, QString drive);
    std::optional<QString> targetPath();
    void startPollTimer();
    void pollStatus();
    void runBenchInProcess(const diagnostics::BenchJob& job);
    void launchHelper();
    void helperOverTime();
    void finishBenchmark();

    TestServices m_services;
    std::vector<ui::SourceItem> m_sources;
    QString m_selectedID;
    bool m_loadingSources = false;
    std::optional<diagnostics::DriveReport> m_report;
    quint64 m_reportGeneration = 0;
    bool m_reportGerman = false;  // the language the report was built in
    bool m_reading = false;
    QString m_reportDrive;
    QString m_mode = QStringLiteral("raw");
    int m_positions = 32;
    int m_sampleMiB = 128;
    int m_fileSizeMiB = 2048;
    int m_seconds = 5;
    bool m_randomTests = true;
    std::optional<QString> m_folderURL;
    bool m_running = false;
    QString m_errorText;
    std::optional<diagnostics::BenchStatus> m_status;
    std::optional<QString> m_workDir;
    std::optional<diagnostics::BenchJob> m_job;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_limitTimer = nullptr;
    bool m_overTime = false;  // the limit has passed and the stop was sent
    // The file-mode run's own stop flag, shared with its thread.
    std::shared_ptr<std::atomic<std::int32_t>> m_stopFlag;
    ui::HelperSession m_session;
    // Last: its end drops the answers still on their way.
    ui::BackgroundTasks m_tasks;
};

}  // namespace halvora::test_screen
