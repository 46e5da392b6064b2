/*
 * Keeps the imaging screen's choices and follows a running job. The setters for source, target and
 * range drop an error that the change has made untrue and then emit changed(); listing and
 * unmounting drives runs as background tasks whose answers come back into the model. During a run,
 * pollStatus() takes in what the helper reports and calls finishRun() on a final state, while
 * helperEnded() covers a helper that ends without one. Pause, resume and stop go the other way, as
 * single control words through the session.
 */
#include "imaging_screen/RescueViewModel.h"

#include "imaging_screen/DriveList.h"
#include "imaging_screen/RescueTexts.h"
#include "platform/AdminRoute.h"
#include "ui/AdminRouteTexts.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace halvora::imaging_screen {

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora"));
}

// 0 is what the constructor passes when nothing is stored, and it becomes 60 seconds. Other values
// are forced into 1 to 360: 400 gives 360, -5 gives 1.
int clampedTimeout(int value)
{
    return value == 0 ? 60 : std::clamp(value, 1, 360);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// True only if the field really changed. The setters emit changed() on that answer alone, so a
// view that writes the shown value back while redrawing starts no endless chain of signals.
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

// m_session needs the registry held by m_services. This works because m_services is declared first
// in the class and is therefore already filled; swapping the two declarations would read it before
// it exists.
RescueViewModel::RescueViewModel(RescueServices services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_session(QStringLiteral("--helper"), *m_services.jobRegistry)
{
    m_readTimeoutSec = clampedTimeout(settings().value(QStringLiteral("readTimeoutSec"), 0).toInt());
}

RescueViewModel::~RescueViewModel()
{
    if (m_running)
        m_session.leaveRegistry(*this);
}

// ---- setters ----

void RescueViewModel::setSelectedID(const std::optional<QString>& id)
{
    if (!assign(m_selectedID, id))
        return;
    // The error goes before the signal, so the redraw no longer finds it. SourceAndTarget is
    // listed here and in setTargetURL(), because a change on either side can settle a clash
    // between the two.
    dropErrorAbout({ErrorCause::Source, ErrorCause::SourceAndTarget});
    emit changed();
}

void RescueViewModel::setManualPath(const QString& path)
{
    if (!assign(m_manualPath, path))
        return;
    dropErrorAbout({ErrorCause::Source, ErrorCause::SourceAndTarget});
    emit changed();
}

void RescueViewModel::setTargetURL(const std::optional<QString>& path)
{
    if (!assign(m_targetURL, path))
        return;
    dropErrorAbout({ErrorCause::Target, ErrorCause::SourceAndTarget});
    emit changed();
}

void RescueViewModel::setChunkMiB(int value)
{
    if (assign(m_chunkMiB, value))
        emit changed();
}

void RescueViewModel::setRetries(int value)
{
    if (assign(m_retries, value))
        emit changed();
}

void RescueViewModel::setSparse(bool value)
{
    if (assign(m_sparse, value))
        emit changed();
}

void RescueViewModel::setReverse(bool value)
{
    if (assign(m_reverse, value))
        emit changed();
}

void RescueViewModel::setSkipMiB(int value)
{
    if (assign(m_skipMiB, value))
        emit changed();
}

void RescueViewModel::setReadTimeoutSec(int value)
{
    settings().setValue(QStringLiteral("readTimeoutSec"), value);
    if (assign(m_readTimeoutSec, value))
        emit changed();
}

void RescueViewModel::setRangeEnabled(bool value)
{
    if (!assign(m_rangeEnabled, value))
        return;
    dropErrorAbout({ErrorCause::Range});
    emit changed();
}

void RescueViewModel::setRangeStartText(const QString& text)
{
    if (!assign(m_rangeStartText, text))
        return;
    dropErrorAbout({ErrorCause::Range});
    emit changed();
}

void RescueViewModel::setRangeEndText(const QString& text)
{
    if (!assign(m_rangeEndText, text))
        return;
    dropErrorAbout({ErrorCause::Range});
    emit changed();
}

void RescueViewModel::setRangeUnit(RangeUnit unit)
{
    if (!assign(m_rangeUnit, unit))
        return;
    dropErrorAbout({ErrorCause::Range});
    emit changed();
}

void RescueViewModel::dropErrorAbout(std::initializer_list<ErrorCause> causes)
{
    // The cause Other is in none of the setters' lists, so a helper failure stays visible when the
    // user changes source or target. m_errorCause keeps its old value, which matters only while
    // m_errorText is set.
    if (m_errorText && std::find(causes.begin(), causes.end(), m_errorCause) != causes.end())
        m_errorText.reset();
}

QString RescueViewModel::jobTitle() const
{
    return ui::wording("Create image", "Abbild erstellen");
}

// ---- drive list ----

void RescueViewModel::loadSources()
{
    m_loadingSources = true;
    emit changed();
    auto lister = m_services.listDisks;
    const bool german = ui::isGerman();
    m_tasks.run([lister, german] { return listSourcesFrom(lister(), german); },
                [this](const std::vector<SourceItem>& rows) {
                    m_sources = rows;
                    m_loadingSources = false;
                    // A selected drive that is absent from the new list, for example an unplugged
                    // one, is deselected instead of staying a hidden choice.
                    if (m_selectedID && std::none_of(rows.begin(), rows.end(),
                                                     [this](const SourceItem& r) { return r.id == *m_selectedID; }))
                        m_selectedID.reset();
                    emit changed();
                });
}

std::optional<QString> RescueViewModel::findSelectedRowId() const
{
    if (!m_selectedID)
        return std::nullopt;
    // setSelectedID() accepts an id without looking it up, so it is checked against the current
    // rows here. An id without a row counts as no selection, and sourcePath() builds no device
    // path from it.
    for (const auto& row : m_sources)
        if (row.id == *m_selectedID)
            return row.id;
    return std::nullopt;
}

std::optional<QString> RescueViewModel::sourcePath() const
{
    // Linux has no separate raw node: a typed path, "/dev/…" included, is
    // used as it stands, and a row is its device node.
    QString typed = m_manualPath.trimmed();
    if (!typed.isEmpty())
        return typed;
    if (auto id = findSelectedRowId())
        return QStringLiteral("/dev/") + *id;
    return std::nullopt;
}

std::optional<std::uint64_t> RescueViewModel::sourceSize() const
{
    QString typed = m_manualPath.trimmed();
    if (!typed.isEmpty()) {
        QString name = typed.startsWith(QStringLiteral("/dev/")) ? typed.mid(5) : typed;
        for (const auto& row : m_sources)
            if (row.id == name)
                return row.size;
        // The length of a device node says nothing about its capacity, so only regular files are
        // measured this way. A typed device that is not in the list yields no size, which callers
        // treat as unknown and not as a mismatch.
        QFileInfo info(typed);
        if (!typed.startsWith(QStringLiteral("/dev/")) && info.isFile())
            return static_cast<std::uint64_t>(info.size());
        return std::nullopt;
    }
    if (auto id = findSelectedRowId())
        for (const auto& row : m_sources)
            if (row.id == *id)
                return row.size;
    return std::nullopt;
}

void RescueViewModel::unmountSelected()
{
    auto id = findSelectedRowId();
    if (!id)
        return;
    QString whole;
    for (const auto& row : m_sources)
        if (row.id == *id)
            whole = row.wholeID;
    m_infoText = (ui::isGerman() ? QStringLiteral("Hänge %1 aus …") : QStringLiteral("Unmounting %1 …")).arg(whole);
    emit changed();
    auto unmount = m_services.unmountDisk;
    const bool german = ui::isGerman();
    m_tasks.run([unmount, whole, german] { return QString::fromUtf8(unmount(whole.toStdString(), german)).trimmed(); },
                [this](const QString& answer) {
                    m_infoText = answer;
                    emit changed();
                    loadSources();
                });
}

// ---- target ----

void RescueViewModel::refreshExistingState()
{
    std::optional<imaging::ImageState> state;
    if (m_targetURL)
        state = imaging::readImageState((*m_targetURL + QStringLiteral(".mapfile")).toStdString());
    m_existingState = state;
    emit changed();
}

void RescueViewModel::chooseTarget()
{
    PanelRequest request;
    request.title = ui::wording("Save image", "Abbild speichern");
    request.message = ui::wording("Choose folder and name for the image (.img). The mapfile is stored next to it.",
                                  "Wähle Ordner und Namen für das Abbild (.img). Neben dem Abbild liegt das Mapfile.");
    request.proposedName = findSelectedRowId().value_or(QStringLiteral("Rescue")) + QLatin1Char('-') +
                           m_services.now().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".img");
    if (m_targetURL)
        request.startFolder = folderOf(*m_targetURL);
    else if (QString last = settings().value(QStringLiteral("lastTargetDir")).toString();
             !last.isEmpty() && QFileInfo(last).isDir())
        request.startFolder = last;
    if (!request.startFolder.isEmpty()) {
        // An unfinished image in the start folder takes over the proposed name, so accepting the
        // panel as it stands leads to the earlier run instead of a second image beside it.
        if (auto found = imaging::findResumableImage(request.startFolder.toStdString(), sourceSize())) {
            request.proposedName = QFileInfo(QString::fromStdString(found->imagePath)).fileName();
            request.message =
                resumableFolderMessage(percentText(found->state.finished, found->state.total), ui::isGerman());
        }
    }
    auto chosen = m_services.savePanel(request);
    if (!chosen)
        return;
    m_targetURL = *chosen;
    settings().setValue(QStringLiteral("lastTargetDir"), folderOf(*chosen));
    refreshExistingState();
}

void RescueViewModel::chooseExistingRun()
{
    PanelRequest request;
    request.title = ui::wording("Resume an existing run", "Vorhandenen Stand fortsetzen");
    request.message = ui::wording("Choose the image (.img) or its mapfile (.mapfile) that should be resumed.",
                                  "Wähle das Abbild (.img) oder sein Mapfile (.mapfile), das fortgesetzt werden soll.");
    if (m_targetURL)
        request.startFolder = folderOf(*m_targetURL);
    else if (QString last = settings().value(QStringLiteral("lastTargetDir")).toString(); !last.isEmpty())
        request.startFolder = last;
    auto chosen = m_services.openPanel(request);
    if (!chosen)
        return;
    QString image = *chosen;
    // Both files of a pair lead to the same target: ".mapfile" has eight characters, so
    // "sdb.img.mapfile" becomes "sdb.img", while an image path stays as it is.
    if (image.endsWith(QStringLiteral(".mapfile")))
        image.chop(8);
    if (QFileInfo::exists(image) && QFileInfo::exists(image + QStringLiteral(".mapfile"))) {
        m_errorText.reset();
        m_targetURL = image;
        settings().setValue(QStringLiteral("lastTargetDir"), folderOf(image));
        refreshExistingState();
        return;
    }
    m_errorCause = ErrorCause::Other;
    m_errorText =
        ui::wording("This file has no image/mapfile pair. Both must be in the same folder.",
                    "Zu dieser Datei gehört kein Paar aus Abbild und Mapfile. Beide müssen im selben Ordner liegen.");
    emit changed();
}

std::optional<ExistingStateText> RescueViewModel::existingStateText() const
{
    if (!m_existingState)
        return std::nullopt;
    const auto& s = *m_existingState;
    const bool german = ui::isGerman();
    QString p = percentText(s.finished, s.total);
    QString text = german ? QStringLiteral("Vorhandener Stand: %1 % gelesen (%2 von %3).")
                          : QStringLiteral("Existing run: %1 % read (%2 of %3).");
    text = text.arg(p, bytesText(s.finished, german), bytesText(s.total, german));
    if (s.saved)
        text += (german ? QStringLiteral(" Zuletzt gesichert: ") : QStringLiteral(" Last saved: ")) + savedText(s) +
                QLatin1Char('.');
    auto size = sourceSize();
    // An unknown size counts as a match. askAboutPreviousRun() applies the same rule at the start,
    // so this text and the later question agree.
    if (!size || *size == s.total) {
        text +=
            QLatin1Char('\n') +
            ui::wording(
                "On start the app asks whether to resume. Resuming keeps everything already read.",
                "Beim Start fragt die App, ob fortgesetzt werden soll. Fortsetzen übernimmt alles bereits Gelesene.");
        return ExistingStateText{text, false};
    }
    QString warning = german ? QStringLiteral(
                                   "Achtung: Die gewählte Quelle hat %1 Bytes, beim ersten Lauf waren es "
                                   "%2. Fortsetzen ist so nicht möglich.")
                             : QStringLiteral(
                                   "Warning: the chosen source has %1 bytes, the first run had %2. "
                                   "Resuming is not possible this way.");
    // Exact byte counts are shown because two drives may differ by so little that rounded sizes
    // would look equal. The size is known at this point, which makes reading *size valid.
    text += QLatin1Char('\n') + warning.arg(QString::number(*size), QString::number(s.total)) + QLatin1Char(' ') +
            sourceMismatchHint(QString::fromStdString(s.source), sourcePath().value_or(QString()), german);
    return ExistingStateText{text, true};
}

// ---- helper launch, control words, end of a run ----

void RescueViewModel::helperEnded(const ui::HelperSession::Ended& end)
{
    // The helper may have written its last status after the latest poll, so it is read once more
    // before the end is judged. With a final state, the exit code and the error output are
    // ignored, since the status already tells the outcome.
    pollStatus();
    if (m_status && imaging::isFinal(m_status->state)) {
        finishRun();
        return;
    }
    const auto failure = platform::promptFailure(end.throughPrompt, end.exitCode, end.errors.toStdString());
    QString message;
    if (failure != platform::PromptFailure::None)
        message = ui::promptFailureText(failure, end.errors, ui::isGerman());
    else if (!end.errors.trimmed().isEmpty())
        message = end.errors.trimmed();
    else
        message = (ui::isGerman() ? QStringLiteral("Der Helfer wurde unerwartet beendet (Code %1).")
                                  : QStringLiteral("The helper ended unexpectedly (code %1)."))
                      .arg(end.exitCode);
    m_errorText = message;
    m_errorCause = ErrorCause::Other;
    finishRun();
}

// Reached from a final status, a helper that ended early, a failed launch, or a stop that no
// helper will answer. m_status is kept, so the last progress stays on screen until beginRun()
// clears it.
void RescueViewModel::finishRun()
{
    // "The command is on the clipboard … Progress appears here." ends with
    // the run it was about.
    if (m_infoText == terminalHint(false) || m_infoText == terminalHint(true))
        m_infoText.reset();
    m_stopRequestedAt.reset();
    m_session.stopPolling();
    // Falls before the refresh below, because refreshExistingState() emits changed() and the views
    // must by then see the run as over. The refresh picks up what the run has left in the mapfile.
    m_running = false;
    m_session.leaveRegistry(*this);
    refreshExistingState();
    m_activity.end();
    emit changed();
}

void RescueViewModel::sendControl(const QString& word)
{
    m_session.sendControl(word);
}

void RescueViewModel::pauseJob()
{
    sendControl(QStringLiteral("pause"));
}

void RescueViewModel::resumeJob()
{
    const bool waitingForDrive = m_status && m_status->state == imaging::RescueState::PausedAuto;
    sendControl(waitingForDrive ? QStringLiteral("resume") : QStringLiteral("run"));
}

void RescueViewModel::stopJob()
{
    // The first press sets the time. Later presses send the word again but leave the time alone,
    // so it keeps telling how long the stop has been pending.
    if (!m_stopRequestedAt) {
        m_stopRequestedAt = m_services.now();
        emit changed();
    }
    sendControl(QStringLiteral("stop"));
    // With no launcher and no status, no helper has reported yet, as when the terminal command was
    // copied but not run. A final state may never come, so the run ends right here.
    if (!m_session.launcherRunning() && !m_status)
        finishRun();
}

void RescueViewModel::requestStop()
{
    sendControl(QStringLiteral("stop"));
    if (!m_session.launcherRunning() && !m_status)
        finishRun();
}

// ---- status polling ----

void RescueViewModel::pollStatus()
{
    auto bytes = m_session.readStatus();
    if (!bytes)
        return;
    auto decoded =
        imaging::decodeRescueStatus(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    // A missing or undecodable status skips the rest of the poll: the last good m_status stays and
    // m_pollCount does not move.
    if (!decoded)
        return;
    if (m_rates.add(*decoded, m_services.now()))
        m_eta.add(*decoded);
    m_status = *decoded;
    const bool final = imaging::isFinal(decoded->state);
    // The stop word goes out again on each good poll until a final state arrives, so a pause or
    // run word sent after the stop is followed by another stop.
    if (m_stopRequestedAt && !final)
        sendControl(QStringLiteral("stop"));
    if (++m_pollCount % 2 == 0)
        checkProcState();
    emit changed();
    if (final)
        finishRun();
}

void RescueViewModel::checkProcState()
{
    if (!m_status || !m_status->pid || m_psBusy)
        return;
    // One probe at a time: the flag falls when the answer arrives, so a slow probe makes later
    // polls skip theirs instead of piling up.
    m_psBusy = true;
    auto probe = m_services.processState;
    const std::int32_t pid = *m_status->pid;
    m_tasks.run([probe, pid] { return QString::fromStdString(probe(pid)); },
                [this](const QString& letters) {
                    m_procStat = letters;
                    m_psBusy = false;
                    emit changed();
                });
}

}  // namespace halvora::imaging_screen
