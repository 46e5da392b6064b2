#include "imaging_screen/RescueViewModel.h"

#include "imaging_screen/DriveList.h"
#include "imaging_screen/HelperScan.h"
#include "platform/AdminRoute.h"
#include "platform/ProcessList.h"
#include "platform/VolumeInfo.h"
#include "platform/WorkDir.h"
#include "ui/ByteCountFormat.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace halvora::imaging_screen {

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora"));
}

QString bytesText(std::uint64_t bytes)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return ui::formatByteCount(std::min(bytes, kMax), ui::isGerman());
}

QString percentText(std::uint64_t finished, std::uint64_t total)
{
    double p = total == 0 ? 0.0 : static_cast<double>(finished) * 100.0 / static_cast<double>(total);
    return QString::asprintf("%.1f", p);
}

QString savedText(const imaging::ImageState& state)
{
    QDateTime saved = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(state.saved->time_since_epoch()).count());
    QLocale locale;
    return locale.toString(saved.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(saved.time(), QLocale::ShortFormat);
}

// Writes the whole file or nothing: a reader never sees half of it.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

int clampedTimeout(int value)
{
    return value == 0 ? 60 : std::clamp(value, 1, 360);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

struct RescueViewModel::StartPlan {
    QString source;
    QString imagePath;
    QString mapPath;
    QString folder;
    std::uint64_t rangeStart = 0;
    std::uint64_t rangeEnd = 0;
    QString fsName;
    bool resume = false;
    QString jobPath;
};

RescueViewModel::RescueViewModel(RescueServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    m_readTimeoutSec = clampedTimeout(settings().value(QStringLiteral("readTimeoutSec"), 0).toInt());
}

RescueViewModel::~RescueViewModel()
{
    if (m_process) {
        // Deleting a running QProcess kills it; the helper must outlive the
        // window. It is left to end on its own and freed then.
        disconnect(m_process, nullptr, this, nullptr);
        if (m_process->state() == QProcess::NotRunning)
            delete m_process;
        else
            connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
        m_process = nullptr;
    }
    if (m_running)
        ui::JobRegistry::shared().unregisterJob(*this);
}

// ---- setters ----

void RescueViewModel::setSelectedID(const std::optional<QString>& id)
{
    if (assign(m_selectedID, id))
        emit changed();
}

void RescueViewModel::setManualPath(const QString& path)
{
    if (assign(m_manualPath, path))
        emit changed();
}

void RescueViewModel::setTargetURL(const std::optional<QString>& path)
{
    if (assign(m_targetURL, path))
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
    if (assign(m_rangeEnabled, value))
        emit changed();
}

void RescueViewModel::setRangeStartText(const QString& text)
{
    if (assign(m_rangeStartText, text))
        emit changed();
}

void RescueViewModel::setRangeEndText(const QString& text)
{
    if (assign(m_rangeEndText, text))
        emit changed();
}

void RescueViewModel::setRangeUnit(RangeUnit unit)
{
    if (assign(m_rangeUnit, unit))
        emit changed();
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
                     if (m_selectedID && std::none_of(rows.begin(), rows.end(), [this](const SourceItem& r) {
                             return r.id == *m_selectedID;
                         }))
                         m_selectedID.reset();
                     emit changed();
                 });
}

std::optional<QString> RescueViewModel::findSelectedRowId() const
{
    if (!m_selectedID)
        return std::nullopt;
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
    m_tasks.run([unmount, whole] { return QString::fromUtf8(unmount(whole.toStdString())).trimmed(); },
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
        if (auto found = imaging::findResumableImage(request.startFolder.toStdString(), sourceSize())) {
            QString p = percentText(found->state.finished, found->state.total);
            request.proposedName = QFileInfo(QString::fromStdString(found->imagePath)).fileName();
            request.message =
                ui::isGerman()
                    ? QStringLiteral("In diesem Ordner liegt ein unvollständiger Stand (") + p +
                          QStringLiteral(" % gelesen). Zum Fortsetzen den vorgeschlagenen Namen behalten. Die Rückfrage „Ersetzen“ des Dateidialogs ist dabei harmlos: Danach fragt die App noch einmal, ob fortgesetzt werden soll, und nichts wird ohne diese Frage überschrieben.")
                    : QStringLiteral("This folder holds an unfinished run (") + p +
                          QStringLiteral(" % read). Keep the suggested name to resume it. The “Replace” question of the file dialog is harmless here: the app asks again whether to resume, and nothing is overwritten without that question.");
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
    if (image.endsWith(QStringLiteral(".mapfile")))
        image.chop(8);
    if (QFileInfo::exists(image) && QFileInfo::exists(image + QStringLiteral(".mapfile"))) {
        m_errorText.reset();
        m_targetURL = image;
        settings().setValue(QStringLiteral("lastTargetDir"), folderOf(image));
        refreshExistingState();
        return;
    }
    m_errorText = ui::wording("This file has no image/mapfile pair. Both must be in the same folder.",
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
    text = text.arg(p, bytesText(s.finished), bytesText(s.total));
    if (s.saved)
        text += (german ? QStringLiteral(" Zuletzt gesichert: ") : QStringLiteral(" Last saved: ")) + savedText(s) +
                QLatin1Char('.');
    auto size = sourceSize();
    if (!size || *size == s.total) {
        text += QLatin1Char('\n') +
                ui::wording("On start the app asks whether to resume. Resuming keeps everything already read.",
                     "Beim Start fragt die App, ob fortgesetzt werden soll. Fortsetzen übernimmt alles bereits Gelesene.");
        return ExistingStateText{text, false};
    }
    QString warning = german ? QStringLiteral("Achtung: Die gewählte Quelle hat %1 Bytes, beim ersten Lauf waren es "
                                              "%2. Fortsetzen ist so nicht möglich.")
                             : QStringLiteral("Warning: the chosen source has %1 bytes, the first run had %2. "
                                              "Resuming is not possible this way.");
    text += QLatin1Char('\n') + warning.arg(QString::number(*size), QString::number(s.total)) + QLatin1Char(' ') +
            sourceMismatchHint(QString::fromStdString(s.source), sourcePath().value_or(QString()));
    return ExistingStateText{text, true};
}

// ---- start checks ----

QString RescueViewModel::sourceMismatchHint(const QString& oldSource, const QString& newSource)
{
    // A partition's kernel name ends in its number: sda2, vdb1, nvme0n1p2,
    // mmcblk0p1, loop3p1.
    static const QRegularExpression kPartition(
        QStringLiteral("((s|v|xv|h)d[a-z]+[0-9]+|(nvme[0-9]+n[0-9]+|mmcblk[0-9]+|loop[0-9]+|nbd[0-9]+)p[0-9]+)$"));
    const bool oldPart = kPartition.match(oldSource).hasMatch();
    const bool newPart = kPartition.match(newSource).hasMatch();
    const bool german = ui::isGerman();
    if (oldPart && !newPart)
        return (german ? QStringLiteral("Beim ersten Lauf war die Quelle eine Partition (%1), jetzt ist es das ganze "
                                        "Laufwerk. Wähle bei der Quelle die Partition des Laufwerks (der Name endet "
                                        "auf eine Partitionsnummer, etwa sda2 oder nvme0n1p2) statt des ganzen "
                                        "Laufwerks.")
                       : QStringLiteral("In the first run the source was a partition (%1); now it is the whole drive. "
                                        "Choose the drive's partition as the source (the name ends in a partition "
                                        "number, such as sda2 or nvme0n1p2) instead of the whole drive."))
            .arg(oldSource);
    if (!oldPart && newPart)
        return (german ? QStringLiteral("Beim ersten Lauf war die Quelle das ganze Laufwerk (%1), jetzt ist es eine "
                                        "Partition. Wähle das ganze Laufwerk.")
                       : QStringLiteral("In the first run the source was the whole drive (%1); now it is a "
                                        "partition. Choose the whole drive."))
            .arg(oldSource);
    return ui::wording("It is probably a different drive.", "Wahrscheinlich ist es ein anderes Laufwerk.");
}

bool RescueViewModel::checkSourceAndTarget(StartPlan& plan)
{
    auto source = sourcePath();
    if (!source) {
        m_errorText = ui::wording("Please choose a source.", "Bitte eine Quelle wählen.");
        return false;
    }
    if (!m_targetURL) {
        m_errorText = ui::wording("Please choose a target for the image.", "Bitte ein Ziel für das Abbild wählen.");
        return false;
    }
    if (m_rangeEnabled && !parseRange(plan))
        return false;
    plan.source = *source;
    plan.imagePath = *m_targetURL;
    plan.mapPath = plan.imagePath + QStringLiteral(".mapfile");
    plan.folder = folderOf(plan.imagePath);
    plan.fsName = QString::fromStdString(platform::fileSystemName(plan.folder.toStdString()));
    if (plan.fsName == QStringLiteral("msdos")) {
        m_errorText = ui::wording("The target is FAT32 (4 GB file limit). Please choose ext4, XFS, Btrfs or exFAT.",
                           "Das Ziel ist FAT32 (maximal 4 GB pro Datei). Bitte ein Ziel mit ext4, XFS, Btrfs oder "
                           "exFAT wählen.");
        return false;
    }
    if (plan.source.startsWith(QStringLiteral("/dev/"))) {
        // The drives are compared by the kernel's device tree, not by names,
        // so a partition, a LUKS or LVM volume on the source drive is found too.
        auto sourceDisks = platform::wholeDisksOfDevice(plan.source.toStdString());
        auto targetDisks = platform::wholeDisksOfPath(plan.folder.toStdString());
        for (const auto& disk : targetDisks)
            if (std::find(sourceDisks.begin(), sourceDisks.end(), disk) != sourceDisks.end()) {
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
        m_errorText = ui::wording("The range start is not a valid number.", "Der Bereichsanfang ist keine gültige Zahl.");
        return false;
    }
    RangeValue end = parseRangeValue(m_rangeEndText, m_rangeUnit);
    if (end.kind == RangeValue::Kind::Invalid) {
        m_errorText = ui::wording("The range end is not a valid number.", "Das Bereichsende ist keine gültige Zahl.");
        return false;
    }
    plan.rangeStart = start.offset;
    plan.rangeEnd = end.offset;
    // Unsigned on purpose: an end of 0 (to the end) wraps and always passes.
    if (plan.rangeEnd - 1 < plan.rangeStart) {
        m_errorText = ui::wording("The range end must be after the start.", "Das Bereichsende muss hinter dem Anfang liegen.");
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
        auto job = imaging::decodeRescueJob(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!job || !isOwnJobLayout(candidate.jobPath, *job))
            continue;
        helpers.push_back(RunningHelper{candidate.pid, *job});
    }
    return helpers;
}

bool RescueViewModel::stopOldJobs(const QString& imagePath)
{
    std::vector<RunningHelper> kept;
    for (auto& helper : findRunningHelpers())
        if (QString::fromStdString(helper.job.imagePath) == imagePath)
            kept.push_back(std::move(helper));
    if (kept.empty())
        return true;
    QStringList pids;
    for (const auto& helper : kept)
        pids << QString::number(helper.pid);
    QString info = ui::isGerman()
                       ? QStringLiteral("Ein früher gestarteter Hintergrundprozess (Nr. %1) arbeitet noch an derselben "
                                        "Datei, zum Beispiel weil das Fenster geschlossen wurde. Zwei Prozesse "
                                        "gleichzeitig würden das Abbild beschädigen. Der alte Vorgang wird jetzt sauber "
                                        "gestoppt, sein Stand bleibt im Mapfile erhalten.")
                       : QStringLiteral("An earlier background process (no. %1) is still working on the same file, for "
                                        "example because the window was closed. Two processes at once would damage "
                                        "the image. The old job will now be stopped cleanly; its progress stays in the "
                                        "mapfile.");
    int answer = m_services.runAlert(
        ui::wording("A job is still running for this image.", "Für dieses Abbild läuft noch ein Vorgang."),
        info.arg(pids.join(QStringLiteral(", "))),
        {ui::wording("Stop the old job", "Alten Vorgang stoppen"), ui::wording("Cancel", "Abbrechen")});
    if (answer != 0)
        return false;
    for (const auto& helper : kept)
        writeAtomically(QString::fromStdString(helper.job.controlPath), QByteArrayLiteral("stop"));
    if (waitUntilGone(kept))
        return true;
    m_errorText = ui::wording("The old job does not respond. It is probably blocked in a write to the target drive. Wait "
                       "until it finishes, or disconnect the target drive. Then you can resume.",
                       "Der alte Vorgang reagiert nicht. Er ist vermutlich im Schreibzugriff auf das Ziellaufwerk "
                       "blockiert. Warte, bis er fertig ist, oder trenne das Ziellaufwerk. Danach lässt sich "
                       "fortsetzen.");
    return false;
}

bool RescueViewModel::waitUntilGone(const std::vector<RunningHelper>& helpers)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    for (;;) {
        if (std::all_of(helpers.begin(), helpers.end(),
                        [](const RunningHelper& h) { return platform::processGone(h.pid); }))
            return true;
        // The window keeps drawing and serving its timers meanwhile.
        QEventLoop slice;
        QTimer::singleShot(250, &slice, &QEventLoop::quit);
        slice.exec();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

bool RescueViewModel::confirmStartOver(const std::optional<imaging::ImageState>& state)
{
    QString amount;
    if (state) {
        if (state->finished < 1073741824ULL)
            return true;
        amount = bytesText(state->finished);
    } else {
        amount = ui::wording("the previous progress", "der bisherige Stand");
    }
    QString info = ui::isGerman() ? QStringLiteral("Der Stand (%1 bereits gelesen) wird verworfen und das Abbild "
                                                    "überschrieben. Das lässt sich nicht rückgängig machen.")
                                   : QStringLiteral("The progress (%1 already read) will be discarded and the image "
                                                    "overwritten. This cannot be undone.");
    int answer = m_services.runAlert(ui::wording("Really start over?", "Wirklich neu beginnen?"), info.arg(amount),
                                     {ui::wording("Cancel", "Abbrechen"), ui::wording("Yes, start over", "Ja, neu beginnen")});
    return answer == 1;
}

// Step 9: a mapfile at the target. True continues; `plan.resume` tells how.
bool RescueViewModel::askAboutPreviousRun(StartPlan& plan)
{
    auto state = imaging::readImageState(plan.mapPath.toStdString());
    const bool german = ui::isGerman();
    QString info;
    bool resumable = false;
    if (!state) {
        info = ui::wording("The mapfile cannot be read or is damaged.", "Das Mapfile lässt sich nicht lesen oder ist beschädigt.");
    } else {
        info = previousRunSummary(*state, plan.source);
        auto size = sourceSize();
        resumable = !size || *size == state->total;
        if (resumable) {
            info += QStringLiteral("\n\n") +
                    ui::wording("Resuming is almost always right: everything already read is kept. “Start over” discards the "
                         "progress and overwrites the image.",
                         "Fortsetzen ist fast immer richtig: Alles bereits Gelesene bleibt erhalten. „Neu beginnen“ "
                         "verwirft den Stand und überschreibt das Abbild.");
        } else {
            QString warning = german ? QStringLiteral("Achtung: Die gewählte Quelle hat %1 Bytes, beim ersten Lauf "
                                                      "waren es %2 Bytes. Fortsetzen ist deshalb nicht möglich.")
                                     : QStringLiteral("Warning: the chosen source has %1 bytes, the first run had %2 "
                                                      "bytes. Resuming is therefore not possible.");
            info += QStringLiteral("\n\n") + warning.arg(QString::number(*size), QString::number(state->total)) +
                    QLatin1Char(' ') + sourceMismatchHint(QString::fromStdString(state->source), plan.source);
        }
    }
    const QString startOver = ui::wording("Start over …", "Neu beginnen …");
    const QString cancel = ui::wording("Cancel", "Abbrechen");
    if (resumable) {
        int answer = m_services.runAlert(ui::wording("There is a previous run for this image.", "Für dieses Abbild gibt es einen Stand."),
                                         info, {ui::wording("Resume", "Fortsetzen"), startOver, cancel});
        if (answer == 0) {
            plan.resume = true;
            return true;
        }
        return answer == 1 && confirmStartOver(state);
    }
    int answer = m_services.runAlert(ui::wording("There is a previous run that cannot be resumed.",
                                          "Es gibt einen Stand, der nicht fortgesetzt werden kann."),
                                     info, {cancel, startOver});
    return answer == 1 && confirmStartOver(state);
}

QString RescueViewModel::previousRunSummary(const imaging::ImageState& state, const QString& source) const
{
    const bool german = ui::isGerman();
    QString text = (german ? QStringLiteral("Bereits gelesen: %1 von %2 (%3 %).")
                           : QStringLiteral("Already read: %1 of %2 (%3 %)."))
                       .arg(bytesText(state.finished), bytesText(state.total), percentText(state.finished, state.total));
    if (state.saved)
        text += (german ? QStringLiteral(" Zuletzt gesichert: %1.") : QStringLiteral(" Last saved: %1.")).arg(savedText(state));
    if (!state.source.empty())
        text += QLatin1Char('\n') +
                (german ? QStringLiteral("Quelle damals: %1, jetzt: %2. Hat das Laufwerk nach dem Wiederanstecken eine "
                                         "neue Nummer, ist das normal. Die App prüft beim Start, ob es dasselbe "
                                         "Laufwerk ist.")
                        : QStringLiteral("Source then: %1, now: %2. A new number after reconnecting the drive is "
                                         "normal. The app checks on start that it is the same drive."))
                    .arg(QString::fromStdString(state.source), source);
    return text;
}

// Steps 10 and 11, skipped when resuming.
bool RescueViewModel::warnAboutTarget(const StartPlan& plan)
{
    if (!plan.fsName.isEmpty() && !platform::keepsSparseFiles(plan.fsName.toStdString())) {
        int answer = m_services.runAlert(
            (ui::isGerman() ? QStringLiteral("Das Ziel (%1) kennt keine Sparse-Dateien.")
                             : QStringLiteral("The target (%1) has no sparse files."))
                .arg(plan.fsName),
            ui::wording("The image always takes the full size of the source here, and empty areas are written as zeros. The "
                 "speed of the target drive sets the duration. ext4, XFS or Btrfs would be a better target (real "
                 "sparse files). You can still create the image, stop it at any time and resume it.",
                 "Das Abbild belegt hier immer die volle Größe der Quelle, und leere Bereiche werden mit Nullen "
                 "geschrieben. Das Tempo des Ziellaufwerks bestimmt die Dauer. ext4, XFS oder Btrfs wäre als Ziel "
                 "besser (echte Sparse-Dateien). Das Abbild lässt sich trotzdem anlegen und jederzeit stoppen und "
                 "fortsetzen."),
            {ui::wording("Start anyway", "Trotzdem starten"), ui::wording("Cancel", "Abbrechen")});
        if (answer != 0)
            return false;
    }
    auto size = sourceSize();
    if (!size)
        return true;
    auto free = platform::freeBytes(plan.folder.toStdString());
    if (!free || *free == 0 || *free >= *size)
        return true;
    int answer = m_services.runAlert(
        ui::wording("Not enough free space at the target.", "Zu wenig freier Platz am Ziel."),
        (ui::isGerman() ? QStringLiteral("Benötigt werden bis zu %1, frei sind %2. Leere Bereiche belegen bei ext4, XFS "
                                          "oder Btrfs keinen Platz, aber das Abbild kann trotzdem zu groß werden.")
                         : QStringLiteral("Up to %1 are needed, %2 are free. Empty areas take no space on ext4, XFS or "
                                          "Btrfs, but the image may still grow too large."))
            .arg(bytesText(*size), bytesText(*free)),
        {ui::wording("Cancel", "Abbrechen"), ui::wording("Start anyway", "Trotzdem starten")});
    return answer == 1;
}

// Steps 12 to 14: the work folder with its job and control files.
bool RescueViewModel::prepareRun(StartPlan& plan)
{
    auto dir = platform::createWorkDir(platform::temporaryDirectory(), "hlvr-");
    if (dir.path.empty()) {
        m_errorText = QString::fromStdString(dir.error);
        return false;
    }
    m_workDir = QString::fromStdString(dir.path);
    const QString statusPath = *m_workDir + QStringLiteral("/status.json");
    const QString controlPath = *m_workDir + QStringLiteral("/control");
    plan.jobPath = *m_workDir + QStringLiteral("/job.json");

    imaging::RescueJob job;
    job.sourcePath = plan.source.toStdString();
    job.imagePath = plan.imagePath.toStdString();
    job.mapPath = plan.mapPath.toStdString();
    job.statusPath = statusPath.toStdString();
    job.controlPath = controlPath.toStdString();
    job.uid = platform::realUserId();
    job.gid = platform::realGroupId();
    job.chunkBytes = static_cast<std::int64_t>(m_chunkMiB) << 20;
    job.retries = m_retries;
    job.sparse = m_sparse;
    job.resume = plan.resume;
    job.german = ui::isGerman();
    job.rangeStart = plan.rangeStart;
    job.rangeEnd = plan.rangeEnd;
    job.reverse = m_reverse;
    job.skipMiB = m_skipMiB;
    job.ownerPID = static_cast<std::int32_t>(::getpid());
    job.readTimeoutSec = std::clamp(m_readTimeoutSec, 1, 360);

    auto encoded = imaging::encode(job);
    if (!encoded) {
        m_errorText = ui::wording("The job cannot be written: a path is not valid UTF-8.",
                           "Der Auftrag lässt sich nicht schreiben: Ein Pfad ist kein gültiges UTF-8.");
        return false;
    }
    if (auto error = writeAtomically(plan.jobPath, QByteArray::fromStdString(*encoded))) {
        m_errorText = *error;
        return false;
    }
    if (auto error = writeAtomically(controlPath, QByteArrayLiteral("run"))) {
        m_errorText = *error;
        return false;
    }
    return true;
}

// Steps 15 to 20.
void RescueViewModel::beginRun(const StartPlan& plan, bool manualCommand)
{
    m_status.reset();
    m_etaSamples.clear();
    m_smoothedRate = 0;
    m_samples.clear();
    m_sampleCounter = 0;
    m_lastUpdated = 0;
    m_startedAt = m_services.now();
    m_stopRequestedAt.reset();
    m_procStat.clear();
    m_pollCount = 0;
    m_running = true;
    // A launcher of the previous run may still be ending after its final
    // status; its end is not this run's end.
    m_process = nullptr;
    ui::JobRegistry::shared().registerJob(*this);
    m_activity.end();
    m_activity.begin("Halvora: Abbild wird erstellt");
    startPollTimer();
    const QString executable = m_services.executablePath();
    if (!manualCommand) {
        launchHelper(executable, plan.jobPath);
    } else {
        m_services.setClipboard(QString::fromStdString(
            platform::sudoCommand(executable.toStdString(), "--helper", plan.jobPath.toStdString())));
        m_infoText = ui::wording("The command is on the clipboard. Paste it into a terminal, press Enter and enter your "
                          "password. Progress appears here.",
                          "Der Befehl steht in der Zwischenablage. In ein Terminal einfügen, mit Enter bestätigen und "
                          "das Passwort eingeben. Der Fortschritt erscheint hier.");
    }
    emit changed();
}

void RescueViewModel::startRescue(bool manualCommand)
{
    // The checks below wait in nested event loops (alerts, older helpers
    // stopping); a second press meanwhile would start a second helper on
    // the same image.
    if (m_starting)
        return;
    m_starting = true;
    m_errorText.reset();
    m_infoText.reset();
    emit changed();
    StartPlan plan;
    bool go = checkSourceAndTarget(plan) && stopOldJobs(plan.imagePath);
    if (go && QFileInfo::exists(plan.mapPath))
        go = askAboutPreviousRun(plan);
    if (go && !plan.resume)
        go = warnAboutTarget(plan);
    go = go && prepareRun(plan);
    m_starting = false;
    if (go)
        beginRun(plan, manualCommand);
    else
        emit changed();
}

// ---- helper launch, control words, end of a run ----

void RescueViewModel::launchHelper(const QString& executable, const QString& jobPath)
{
    auto launch = platform::helperLaunch(executable.toStdString(), "--helper", jobPath.toStdString());
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(launch.argv.front()));
    QStringList arguments;
    for (std::size_t i = 1; i < launch.argv.size(); ++i)
        arguments << QString::fromStdString(launch.argv[i]);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const bool throughPrompt = launch.throughPrompt;
    connect(process, &QProcess::finished, this, [this, process, throughPrompt](int exitCode, QProcess::ExitStatus) {
        QString errors = QString::fromUtf8(process->readAllStandardError());
        process->deleteLater();
        if (m_process != process)
            return;  // a later run has replaced this one
        helperEnded(exitCode, errors, throughPrompt);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_process != process)
            return;
        m_process = nullptr;
        m_errorText = process->errorString();
        process->deleteLater();
        finishRun();
    });
    m_process = process;
    process->start();
}

void RescueViewModel::helperEnded(int exitCode, const QString& errorText, bool throughPrompt)
{
    m_process = nullptr;
    pollStatus();
    if (m_status && imaging::isFinal(m_status->state)) {
        finishRun();
        return;
    }
    QString message;
    if (throughPrompt && exitCode == platform::kPromptDismissedExit)
        message = ui::wording("The administrator prompt was cancelled.", "Die Administrator-Abfrage wurde abgebrochen.");
    else if (!errorText.trimmed().isEmpty())
        message = errorText.trimmed();
    else
        message = (ui::isGerman() ? QStringLiteral("Der Helfer wurde unerwartet beendet (Code %1).")
                                   : QStringLiteral("The helper ended unexpectedly (code %1)."))
                      .arg(exitCode);
    m_errorText = message;
    finishRun();
}

void RescueViewModel::finishRun()
{
    m_stopRequestedAt.reset();
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    m_running = false;
    ui::JobRegistry::shared().unregisterJob(*this);
    refreshExistingState();
    m_activity.end();
    emit changed();
}

void RescueViewModel::sendControl(const QString& word)
{
    if (!m_workDir)
        return;
    writeAtomically(*m_workDir + QStringLiteral("/control"), word.toUtf8());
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
    if (!m_stopRequestedAt) {
        m_stopRequestedAt = m_services.now();
        emit changed();
    }
    sendControl(QStringLiteral("stop"));
    if (!m_process && !m_status)
        finishRun();
}

void RescueViewModel::requestStop()
{
    sendControl(QStringLiteral("stop"));
    if (!m_process && !m_status)
        finishRun();
}

// ---- status polling ----

void RescueViewModel::startPollTimer()
{
    if (m_timer)
        m_timer->deleteLater();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &RescueViewModel::pollStatus);
    m_timer->start();
}

void RescueViewModel::pollStatus()
{
    if (!m_workDir)
        return;
    QFile file(*m_workDir + QStringLiteral("/status.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    auto decoded = imaging::decodeRescueStatus(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!decoded)
        return;
    if (decoded->updated != m_lastUpdated) {
        m_lastUpdated = decoded->updated;
        ++m_sampleCounter;
        m_samples.push_back(RateSample{m_sampleCounter, m_services.now(), decoded->rateMBps});
        if (m_samples.size() > kMaxSamples)
            m_samples.erase(m_samples.begin(), m_samples.end() - static_cast<std::ptrdiff_t>(kMaxSamples));
        updateEta(*decoded);
    }
    m_status = *decoded;
    const bool final = imaging::isFinal(decoded->state);
    if (m_stopRequestedAt && !final)
        sendControl(QStringLiteral("stop"));
    if (++m_pollCount % 2 == 0)
        checkProcState();
    emit changed();
    if (final)
        finishRun();
}

void RescueViewModel::updateEta(const imaging::RescueStatus& status)
{
    const QString phase = QString::fromStdString(status.phase);
    const bool active = status.state == imaging::RescueState::Running &&
                        (phase == QStringLiteral("copy") || phase == QStringLiteral("gaps"));
    if (!active) {
        m_etaSamples.clear();
        m_smoothedRate = 0;
        return;
    }
    if (!m_etaSamples.empty() &&
        (m_etaSamples.back().phase != phase || m_etaSamples.back().left < status.rangeNonTried))
        m_etaSamples.clear();
    m_etaSamples.push_back(EtaSample{status.updated, status.rangeNonTried, phase});
    std::erase_if(m_etaSamples, [&](const EtaSample& e) { return status.updated - e.t > 300; });
    const EtaSample& first = m_etaSamples.front();
    const EtaSample& last = m_etaSamples.back();
    const double span = last.t - first.t;
    m_smoothedRate = span >= 15 && first.left >= last.left
                         ? static_cast<double>(first.left - last.left) / span
                         : 0;
}

void RescueViewModel::checkProcState()
{
    if (!m_status || !m_status->pid || m_psBusy)
        return;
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
