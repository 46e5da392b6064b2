#pragma once

#include "helper/SleepGuard.h"
#include "imaging/ImageState.h"
#include "imaging/RescueJob.h"
#include "imaging/RescueStatus.h"
#include "imaging_screen/RangeUnit.h"
#include "imaging_screen/RateHistory.h"
#include "imaging_screen/RateSample.h"
#include "imaging_screen/RemainingTime.h"
#include "imaging_screen/RescueJobBuilder.h"
#include "imaging_screen/RescueServices.h"
#include "imaging_screen/SourceItem.h"
#include "ui/BackgroundTasks.h"
#include "ui/HelperSession.h"
#include "ui/StoppableJob.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace halvora::imaging_screen {

// The text about an earlier run at the chosen target.
struct ExistingStateText {
    QString text;
    bool warning = false;
};

// The whole state of the imaging screen: drive list and source choice, image
// target, options and range, the running job (status, rate samples,
// remaining-time window, helper process, poll timer, work directory) and the
// messages. Views read the getters, write through the setters and commands,
// and redraw on changed(). Main thread only.
class RescueViewModel : public QObject, public ui::StoppableJob {
    Q_OBJECT
public:
    // A helper found still working on this machine.
    struct RunningHelper {
        std::int32_t pid = 0;
        imaging::RescueJob job;
    };
    // One point of the remaining-time window.
    using EtaSample = RemainingTime::Sample;

    explicit RescueViewModel(RescueServices services = systemServices(), QObject* parent = nullptr);
    // Never kills a helper: a launcher still running is left to end on its
    // own (the helper stops itself when the window process is gone).
    ~RescueViewModel() override;

    // ---- source (drive list) ----
    const std::vector<SourceItem>& sources() const { return m_sources; }
    const std::optional<QString>& selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QString>& id);
    const QString& manualPath() const { return m_manualPath; }
    void setManualPath(const QString& path);
    bool loadingSources() const { return m_loadingSources; }
    // The device or file path of the chosen source; the typed path wins.
    std::optional<QString> sourcePath() const;
    std::optional<std::uint64_t> sourceSize() const;
    void loadSources();
    void unmountSelected();

    // ---- target ----
    const std::optional<QString>& targetURL() const { return m_targetURL; }  // the image file's path
    void setTargetURL(const std::optional<QString>& path);
    const std::optional<imaging::ImageState>& existingState() const { return m_existingState; }
    std::optional<ExistingStateText> existingStateText() const;
    void chooseTarget();
    void chooseExistingRun();
    void refreshExistingState();

    // ---- options and range ----
    int chunkMiB() const { return m_chunkMiB; }
    void setChunkMiB(int value);
    int retries() const { return m_retries; }
    void setRetries(int value);
    bool sparse() const { return m_sparse; }
    void setSparse(bool value);
    bool reverse() const { return m_reverse; }
    void setReverse(bool value);
    int skipMiB() const { return m_skipMiB; }
    void setSkipMiB(int value);
    int readTimeoutSec() const { return m_readTimeoutSec; }
    // Also stored as the user default "readTimeoutSec".
    void setReadTimeoutSec(int value);
    bool rangeEnabled() const { return m_rangeEnabled; }
    void setRangeEnabled(bool value);
    const QString& rangeStartText() const { return m_rangeStartText; }
    void setRangeStartText(const QString& text);
    const QString& rangeEndText() const { return m_rangeEndText; }
    void setRangeEndText(const QString& text);
    RangeUnit rangeUnit() const { return m_rangeUnit; }
    void setRangeUnit(RangeUnit unit);

    // ---- the run ----
    const std::optional<imaging::RescueStatus>& status() const { return m_status; }
    const std::vector<RateSample>& samples() const { return m_rates.samples(); }
    bool running() const override { return m_running; }
    // A start is checking or waiting for older helpers; another start is refused.
    bool starting() const { return m_starting; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    const std::optional<QString>& infoText() const { return m_infoText; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    const std::optional<QDateTime>& stopRequestedAt() const { return m_stopRequestedAt; }
    // Bytes per second for the remaining time; 0 = no estimate yet.
    double smoothedRate() const { return m_eta.rate(); }
    // The helper's state letters from ps ("U…" = inside a drive access, "S…",
    // "R…", …); empty = not found or not yet checked.
    const QString& procStat() const { return m_procStat; }
    const std::optional<QString>& workDir() const { return m_session.workFolder(); }
    const std::vector<EtaSample>& etaSamples() const { return m_eta.samples(); }
    int pollCount() const { return m_pollCount; }

    // "Create image" (false) or "Copy command for Terminal" (true).
    void startRescue(bool manualCommand);
    void pauseJob();
    void resumeJob();
    void stopJob();
    void sendControl(const QString& word);
    void pollStatus();

    // StoppableJob
    QString jobTitle() const override;
    void requestStop() override;

    // ---- parts of the start action, public for their own tests ----
    std::vector<RunningHelper> findRunningHelpers() const;
    bool stopOldJobs(const QString& imagePath);
    bool confirmStartOver(const std::optional<imaging::ImageState>& state);

    static constexpr std::size_t kMaxSamples = RateHistory::kMaxSamples;

signals:
    void changed();

private:
    void helperEnded(const ui::HelperSession::Ended& end);
    void finishRun();
    void checkProcState();
    bool checkSourceAndTarget(StartPlan& plan);
    bool parseRange(StartPlan& plan);
    bool waitUntilGone(const std::vector<RunningHelper>& helpers, const QPointer<RescueViewModel>& self);
    bool askAboutPreviousRun(StartPlan& plan);
    bool warnAboutTarget(const StartPlan& plan);
    bool prepareRun(StartPlan& plan);
    void beginRun(const StartPlan& plan, bool manualCommand);
    std::optional<QString> findSelectedRowId() const;
    int alert(const QString& message, const QString& informative, const QStringList& buttons);
    // The note after "Copy command for Terminal".
    static QString terminalHint(bool german);

    RescueServices m_services;

    std::vector<SourceItem> m_sources;
    std::optional<QString> m_selectedID;
    QString m_manualPath;
    std::optional<QString> m_targetURL;
    int m_chunkMiB = 2;
    int m_retries = 1;
    bool m_sparse = true;
    bool m_reverse = false;
    int m_skipMiB = 0;
    int m_readTimeoutSec = 60;
    bool m_rangeEnabled = false;
    QString m_rangeStartText;
    QString m_rangeEndText;
    RangeUnit m_rangeUnit = RangeUnit::Gib;
    std::optional<imaging::RescueStatus> m_status;
    RateHistory m_rates;
    bool m_running = false;
    std::optional<QString> m_errorText;
    // What a start check's error is about: the user's change of that choice
    // makes the error untrue, and it goes.
    enum class ErrorCause { Other, Source, Target, SourceAndTarget, Range };
    ErrorCause m_errorCause = ErrorCause::Other;
    void dropErrorAbout(std::initializer_list<ErrorCause> causes);
    std::optional<QString> m_infoText;
    bool m_loadingSources = false;
    std::optional<imaging::ImageState> m_existingState;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_stopRequestedAt;
    RemainingTime m_eta;
    QString m_procStat;
    // The work folder, launcher, status poll and registry entry of the run.
    ui::HelperSession m_session;
    // The process activity of a run: keeps the machine awake while it lasts.
    helper::SleepGuard m_activity;
    int m_pollCount = 0;
    bool m_psBusy = false;
    bool m_starting = false;

    // The drive listing, unmounting and process checks: never waited for,
    // their answers dropped once this model is gone.
    ui::BackgroundTasks m_tasks;
};

}  // namespace halvora::imaging_screen
