/*
 * Takes one press of the start button from the screen's choices to a polled helper. startRescue()
 * drives the steps, which share a StartPlan and return false to end the attempt: a failed check
 * leaves a message in m_errorText, a declined question leaves none. The questions and the wait for
 * older helpers run nested event loops in which the model can be destroyed, so a QPointer is
 * tested before members are used again. prepareRun() then writes the job, and beginRun() resets
 * the run state, starts polling and launches the helper or hands out the terminal command.
 */
#include "imaging_screen/RescueViewModel.h"

#include "imaging_screen/HelperScan.h"
#include "imaging_screen/RescueTexts.h"
#include "platform/ProcessList.h"
#include "platform/VolumeInfo.h"
#include "platform/WorkDir.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>

// The start of a run: the checks of source, target and range, older helpers
// on the same image, the questions about an earlier run and the target, and
// the work folder with the job.

namespace halvora::imaging_screen {

// Static and with the language as an argument, so that finishRun() can compare m_infoText with
// both versions and clear the hint even after a language switch during the run.
QString RescueViewModel::terminalHint(bool german)
{
    return ui::wording(german,
                       "The command is on the clipboard. Paste it into a terminal, press Enter and enter your "
                       "password. Progress appears here.",
                       "Der Befehl steht in der Zwischenablage. In ein Terminal einfügen, mit Enter bestätigen und "
                       "das Passwort eingeben. Der Fortschritt erscheint hier.");
}

// Callers read the result as an index into `buttons`, and Cancel does not have the same place in
// each question, so reordering a list means changing the comparison behind it.
int RescueViewModel::alert(const QString& message, const QString& informative, const QStringList& buttons)
{
    // The window may destroy this model, and with it m_services, while the
    // alert waits: the call runs on a copy.
    const auto runAlert = m_services.runAlert;
    return runAlert(message, informative, buttons);
}

// Asks nothing, so no nested event loop runs here. Each failure sets m_errorCause together with
// the text, which lets dropErrorAbout() remove the message once the user changes that choice. With
// the range switched off, its texts are not parsed, and a typo in them cannot block the start.
bool RescueViewModel::checkSourceAndTarget(StartPlan& plan)
{
    auto source = sourcePath();
    if (!source) {
        m_errorCause = ErrorCause::Source;
        m_errorText = ui::wording("Please choose a source.", "Bitte eine Quelle wählen.");
        return false;
    }
    if (!m_targetURL) {
        m_errorCause = ErrorCause::Target;
        m_errorText = ui::wording("Please choose a target for the image.", "Bitte ein Ziel für das Abbild wählen.");
        return false;
    }
    if (m_rangeEnabled && !parseRange(plan))
        return false;
    plan.source = *source;
    plan.imagePath = *m_targetURL;
    plan.mapPath = plan.imagePath + QStringLiteral(".mapfile");
    plan.folder = QFileInfo(plan.imagePath).absolutePath();
    plan.fsName = QString::fromStdString(platform::fileSystemName(plan.folder.toStdString()));
    // This ends the start whatever the size of the source, unlike the missing sparse files in
    // warnAboutTarget(), which the user can accept.
    if (plan.fsName == QStringLiteral("msdos")) {
        m_errorCause = ErrorCause::Target;
        m_errorText =
            ui::wording("The target is FAT32 (4 GB file limit). Please choose ext4, XFS, Btrfs or exFAT.",
                        "Das Ziel ist FAT32 (maximal 4 GB pro Datei). Bitte ein Ziel mit ext4, XFS, Btrfs oder "
                        "exFAT wählen.");
        return false;
    }
    if (plan.source.startsWith(QStringLiteral("/dev/"))) {
        // The drives are compared by the kernel's device tree, not by names,
        // so a partition, a LUKS or LVM volume on the source drive is found too.
        auto sourceDisks = platform::wholeDisksOfDevice(plan.source.toStdString());
        auto targetDisks = platform::wholeDisksOfPath(plan.folder.toStdString());
        // A folder can rest on several drives, for instance through LVM, so one shared drive is
        // enough to refuse. With a source on sda and a target spread over sda and sdb, sda is
        // found in both lists.
        for (const auto& disk : targetDisks)
            if (std::find(sourceDisks.begin(), sourceDisks.end(), disk) != sourceDisks.end()) {
                m_errorCause = ErrorCause::SourceAndTarget;
                m_errorText = ui::wording("The target is on the source drive. Please choose a different drive.",
                                          "Das Ziel liegt auf dem Quelllaufwerk. Bitte ein anderes Laufwerk wählen.");
                return false;
            }
    }
    return true;
}

bool RescueViewModel::parseRange(StartPlan& plan)
{
    RangeValue start = parseRangeValue(m_rangeStartText, m_rangeUnit);
    if (start.kind == RangeValue::Kind::Invalid) {
        m_errorCause = ErrorCause::Range;
        m_errorText =
            ui::wording("The range start is not a valid number.", "Der Bereichsanfang ist keine gültige Zahl.");
        return false;
    }
    RangeValue end = parseRangeValue(m_rangeEndText, m_rangeUnit);
    if (end.kind == RangeValue::Kind::Invalid) {
        m_errorCause = ErrorCause::Range;
        m_errorText = ui::wording("The range end is not a valid number.", "Das Bereichsende ist keine gültige Zahl.");
        return false;
    }
    // The comparison below demands an end of at least start plus one. Start 10 with end 10 gives 9
    // < 10 and is refused; end 11 gives 10 < 10, which is false, and passes. The plan is already
    // filled by then, but a false return makes startRescue() drop it.
    plan.rangeStart = start.offset;
    plan.rangeEnd = end.offset;
    // Unsigned on purpose: an end of 0 (to the end) wraps and always passes.
    if (plan.rangeEnd - 1 < plan.rangeStart) {
        m_errorCause = ErrorCause::Range;
        m_errorText =
            ui::wording("The range end must be after the start.", "Das Bereichsende muss hinter dem Anfang liegen.");
        return false;
    }
    return true;
}

std::vector<RescueViewModel::RunningHelper> RescueViewModel::findRunningHelpers() const
{
    std::vector<RunningHelper> helpers;
    auto list = m_services.processList();
    if (!list)
        return helpers;
    const std::uint32_t uid = platform::realUserId();
    for (const auto& candidate : helperCandidates(*list, static_cast<std::int32_t>(::getpid()))) {
        // Only job files this user wrote into a work folder of this user
        // are trusted: the stop word goes to the file the job names.
        std::string folder = QFileInfo(QString::fromStdString(candidate.jobPath)).absolutePath().toStdString();
        if (!platform::ownedBy(candidate.jobPath, uid) || !platform::ownedBy(folder, uid))
            continue;
        QFile file(QString::fromStdString(candidate.jobPath));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        auto job =
            imaging::decodeRescueJob(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // A job that cannot be decoded or does not fit its own folder is passed over without a
        // message, because its controlPath must not become a place to write to.
        if (!job || !isOwnJobLayout(candidate.jobPath, *job))
            continue;
        helpers.push_back(RunningHelper{candidate.pid, *job});
    }
    return helpers;
}

bool RescueViewModel::stopOldJobs(const QString& imagePath)
{
    const QPointer<RescueViewModel> self(this);
    std::vector<RunningHelper> kept;
    // Helpers working on other images go on undisturbed. The matches move into a local list, which
    // stays valid even if the model goes away during the question.
    for (auto& helper : findRunningHelpers())
        if (QString::fromStdString(helper.job.imagePath) == imagePath)
            kept.push_back(std::move(helper));
    if (kept.empty())
        return true;
    QStringList pids;
    for (const auto& helper : kept)
        pids << QString::number(helper.pid);
    int answer =
        alert(ui::wording("A job is still running for this image.", "Für dieses Abbild läuft noch ein Vorgang."),
              oldHelpersInfo(pids, ui::isGerman()),
              {ui::wording("Stop the old job", "Alten Vorgang stoppen"), ui::wording("Cancel", "Abbrechen")});
    if (!self || answer != 0)
        return false;
    for (const auto& helper : kept)
        ui::writeFileAtomically(QString::fromStdString(helper.job.controlPath), QByteArrayLiteral("stop"));
    if (waitUntilGone(kept, self))
        return true;
    // Either the model is gone or the time ran out, and only in the second case may the message be
    // written. Its cause is still Other from startRescue(), so a change of source or target does
    // not clear it.
    if (!self)
        return false;
    m_errorText = ui::wording(
        "The old job does not respond. It is probably blocked in a write to the target drive. Wait "
        "until it finishes, or disconnect the target drive. Then you can resume.",
        "Der alte Vorgang reagiert nicht. Er ist vermutlich im Schreibzugriff auf das Ziellaufwerk "
        "blockiert. Warte, bis er fertig ist, oder trenne das Ziellaufwerk. Danach lässt sich "
        "fortsetzen.");
    return false;
}

// False also when the model went away meanwhile: the caller must check
// `self` before it touches the model again.
bool RescueViewModel::waitUntilGone(const std::vector<RunningHelper>& helpers, const QPointer<RescueViewModel>& self)
{
    // The loop uses nothing but its arguments and locals, so it can end properly after the model
    // is destroyed. The steady clock keeps the limit at 40 seconds even if the system time
    // changes; slices of 250 ms make that about 160 checks. The first check comes before the first
    // wait, so helpers already gone cost no delay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    for (;;) {
        if (std::all_of(helpers.begin(), helpers.end(),
                        [](const RunningHelper& h) { return platform::processGone(h.pid); }))
            return true;
        // The window keeps drawing and serving its timers meanwhile.
        QEventLoop slice;
        QTimer::singleShot(250, &slice, &QEventLoop::quit);
        slice.exec();
        if (!self || std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

bool RescueViewModel::confirmStartOver(const std::optional<imaging::ImageState>& state)
{
    QString amount;
    if (state) {
        // Below 1 GiB no second question is asked: 500 MiB already read returns true at once,
        // exactly 1 GiB asks. Without a readable state the amount is unknown, so the question is
        // always put.
        if (state->finished < 1073741824ULL)
            return true;
        amount = bytesText(state->finished, ui::isGerman());
    } else {
        amount = ui::wording("the previous progress", "der bisherige Stand");
    }
    QString info = ui::isGerman() ? QStringLiteral(
                                        "Der Stand (%1 bereits gelesen) wird verworfen und das Abbild "
                                        "überschrieben. Das lässt sich nicht rückgängig machen.")
                                  : QStringLiteral(
                                        "The progress (%1 already read) will be discarded and the image "
                                        "overwritten. This cannot be undone.");
    int answer = alert(ui::wording("Really start over?", "Wirklich neu beginnen?"), info.arg(amount),
                       {ui::wording("Cancel", "Abbrechen"), ui::wording("Yes, start over", "Ja, neu beginnen")});
    return answer == 1;
}

// Step 9: a mapfile at the target. True continues; `plan.resume` tells how.
bool RescueViewModel::askAboutPreviousRun(StartPlan& plan)
{
    // The mapfile is read afresh instead of taking m_existingState, which may date from when the
    // target was chosen, while a helper just stopped by stopOldJobs() can have saved more since.
    auto state = imaging::readImageState(plan.mapPath.toStdString());
    const bool german = ui::isGerman();
    QString info;
    bool resumable = false;
    if (!state) {
        info = ui::wording("The mapfile cannot be read or is damaged.",
                           "Das Mapfile lässt sich nicht lesen oder ist beschädigt.");
    } else {
        info = previousRunSummary(*state, plan.source, german);
        auto size = sourceSize();
        // An unknown size does not forbid resuming. The mismatch branch is therefore reached only
        // with a known size, which makes *size valid there: 1000 bytes now against 2000 in the
        // mapfile leads to it.
        resumable = !size || *size == state->total;
        if (resumable) {
            info += QStringLiteral("\n\n") +
                    ui::wording(
                        "Resuming is almost always right: everything already read is kept. “Start over” discards the "
                        "progress and overwrites the image.",
                        "Fortsetzen ist fast immer richtig: Alles bereits Gelesene bleibt erhalten. „Neu beginnen“ "
                        "verwirft den Stand und überschreibt das Abbild.");
        } else {
            QString warning = german ? QStringLiteral(
                                           "Achtung: Die gewählte Quelle hat %1 Bytes, beim ersten Lauf "
                                           "waren es %2 Bytes. Fortsetzen ist deshalb nicht möglich.")
                                     : QStringLiteral(
                                           "Warning: the chosen source has %1 bytes, the first run had %2 "
                                           "bytes. Resuming is therefore not possible.");
            info += QStringLiteral("\n\n") + warning.arg(QString::number(*size), QString::number(state->total)) +
                    QLatin1Char(' ') + sourceMismatchHint(QString::fromStdString(state->source), plan.source, german);
        }
    }
    const QString startOver = ui::wording("Start over …", "Neu beginnen …");
    const QString cancel = ui::wording("Cancel", "Abbrechen");
    if (resumable) {
        const QPointer<RescueViewModel> self(this);
        int answer =
            alert(ui::wording("There is a previous run for this image.", "Für dieses Abbild gibt es einen Stand."),
                  info, {ui::wording("Resume", "Fortsetzen"), startOver, cancel});
        if (!self)
            return false;
        if (answer == 0) {
            plan.resume = true;
            return true;
        }
        return answer == 1 && confirmStartOver(state);
    }
    const QPointer<RescueViewModel> self(this);
    int answer = alert(ui::wording("There is a previous run that cannot be resumed.",
                                   "Es gibt einen Stand, der nicht fortgesetzt werden kann."),
                       info, {cancel, startOver});
    // The order of the conditions matters: confirmStartOver() runs on the model, so `self` must be
    // tested first. The missing state of a damaged mapfile is passed on as it is and makes the
    // second question certain.
    return self && answer == 1 && confirmStartOver(state);
}

// Steps 10 and 11, skipped when resuming.
bool RescueViewModel::warnAboutTarget(const StartPlan& plan)
{
    const QPointer<RescueViewModel> self(this);
    if (!plan.fsName.isEmpty() && !platform::keepsSparseFiles(plan.fsName.toStdString())) {
        int answer = alert((ui::isGerman() ? QStringLiteral("Das Ziel (%1) kennt keine Sparse-Dateien.")
                                           : QStringLiteral("The target (%1) has no sparse files."))
                               .arg(plan.fsName),
                           noSparseFilesInfo(ui::isGerman()),
                           {ui::wording("Start anyway", "Trotzdem starten"), ui::wording("Cancel", "Abbrechen")});
        if (!self || answer != 0)
            return false;
    }
    auto size = sourceSize();
    if (!size)
        return true;
    // The full source size is compared, which is the worst case: 500 GB needed with 200 GB free
    // asks. The user may still go on, since a sparse image can turn out smaller.
    auto free = platform::freeBytes(plan.folder.toStdString());
    if (!free || *free == 0 || *free >= *size)
        return true;
    int answer =
        alert(ui::wording("Not enough free space at the target.", "Zu wenig freier Platz am Ziel."),
              (ui::isGerman()
                   ? QStringLiteral("Benötigt werden bis zu %1, frei sind %2. Leere Bereiche belegen bei ext4, XFS "
                                    "oder Btrfs keinen Platz, aber das Abbild kann trotzdem zu groß werden.")
                   : QStringLiteral("Up to %1 are needed, %2 are free. Empty areas take no space on ext4, XFS or "
                                    "Btrfs, but the image may still grow too large."))
                  .arg(bytesText(*size, ui::isGerman()), bytesText(*free, ui::isGerman())),
              {ui::wording("Cancel", "Abbrechen"), ui::wording("Start anyway", "Trotzdem starten")});
    return answer == 1;
}

// Steps 12 to 14: the work folder with its job and control files.
bool RescueViewModel::prepareRun(StartPlan& plan)
{
    // Comes first, because the status and control paths that go into the job below belong to this
    // work folder.
    auto folder = m_session.createWorkFolder();
    if (!folder) {
        m_errorText = QString::fromStdString(folder.error().message);
        return false;
    }
    // The values go by position. Chunk size, retries, skip size and timeout are all int, so a
    // swapped pair would compile and silently change the job.
    const RescueOptions options{m_chunkMiB, m_retries, m_sparse, m_reverse, m_skipMiB, m_readTimeoutSec};
    const JobOwner owner{platform::realUserId(), platform::realGroupId(), static_cast<std::int32_t>(::getpid()),
                         m_session.statusPath(), m_session.controlPath(), ui::isGerman()};
    auto encoded = imaging::encode(buildRescueJob(plan, options, owner));
    if (!encoded) {
        m_errorText = ui::wording("The job cannot be written: a path is not valid UTF-8.",
                                  "Der Auftrag lässt sich nicht schreiben: Ein Pfad ist kein gültiges UTF-8.");
        return false;
    }
    if (auto error = m_session.writeJob(QByteArray::fromStdString(*encoded))) {
        m_errorText = *error;
        return false;
    }
    return true;
}

// Steps 15 to 20.
void RescueViewModel::beginRun(const StartPlan&, bool manualCommand)
{
    // An old m_status would do more than look wrong: stopJob() takes a present status as the sign
    // that a helper has reported, and resumeJob() picks its word from it.
    m_status.reset();
    m_eta.clear();
    m_rates.clear();
    m_startedAt = m_services.now();
    m_stopRequestedAt.reset();
    m_procStat.clear();
    m_pollCount = 0;
    m_running = true;
    // A launcher of the previous run may still be ending after its final
    // status; its end is not this run's end.
    m_session.forgetLauncher();
    m_session.enterRegistry(*this);
    m_activity.end();
    m_activity.begin("Halvora: Abbild wird erstellt");
    // Polling starts before the launch and for both routes, since progress arrives through the
    // status, whoever started the helper.
    m_session.startPolling([this] { pollStatus(); });
    const QString executable = m_services.executablePath();
    if (!manualCommand) {
        m_session.launch(
            executable, [this](const ui::HelperSession::Ended& end) { helperEnded(end); },
            [this](const QString& error) {
                // The message is set before finishRun(), whose redraw then shows it. finishRun()
                // also takes back the steps above: polling, registry entry and activity.
                m_errorText = error;
                finishRun();
            });
    } else {
        // No launcher exists on this route, so helperEnded() does not come into play. The run ends
        // through a final status, or through a stop while no status has come yet.
        m_services.setClipboard(m_session.terminalCommand(executable));
        m_infoText = terminalHint(ui::isGerman());
    }
    emit changed();
}

void RescueViewModel::startRescue(bool manualCommand)
{
    // The checks below wait in nested event loops (alerts, older helpers
    // stopping); a second press meanwhile would start a second helper on
    // the same image, and the window may close the model meanwhile: after
    // each step, `self` tells whether the model still exists.
    if (m_starting)
        return;
    const QPointer<RescueViewModel> self(this);
    // Set before the first nested event loop can run. The early returns below skip the reset only
    // when the model itself no longer exists.
    m_starting = true;
    m_errorText.reset();
    m_errorCause = ErrorCause::Other;
    m_infoText.reset();
    emit changed();
    StartPlan plan;
    // The checks that ask nothing come first, so an invalid choice never gets as far as stopping
    // older helpers.
    bool go = checkSourceAndTarget(plan) && stopOldJobs(plan.imagePath);
    if (!self)
        return;
    // Looked up only after the older helpers have ended, so they no longer write to the mapfile.
    // Testing `go` first also ensures that plan.mapPath has been filled.
    if (go && QFileInfo::exists(plan.mapPath))
        go = askAboutPreviousRun(plan);
    if (!self)
        return;
    // Resuming skips these questions, as the earlier run already put its image at this target.
    if (go && !plan.resume)
        go = warnAboutTarget(plan);
    if (!self)
        return;
    go = go && prepareRun(plan);
    m_starting = false;
    if (go)
        beginRun(plan, manualCommand);
    else
        emit changed();
}

}  // namespace halvora::imaging_screen
