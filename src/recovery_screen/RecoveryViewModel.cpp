/*
 * Runs the screen's long jobs and holds the state its pages show. A start method checks what it
 * needs, puts a refusal in a note, or else sets its running flag and hands runJob a worker closure
 * with copies of its inputs. Progress comes back in posted closures and the result through a
 * finish method. Both change members without a lock, so they have to run on the model's thread;
 * carving finds cross over in PendingHits under its mutex. setSource raises m_generation, by which
 * late results about an earlier image are recognised and dropped.
 */
#include "recovery_screen/RecoveryViewModel.h"

#include "analysis/CarveEngine.h"
#include "analysis/FileSig.h"
#include "analysis/PartitionFinder.h"
#include "analysis/RawFile.h"
#include "analysis/RecoveredFileWriter.h"
#include "recovery_screen/OffsetText.h"
#include "recovery_screen/PartitionExport.h"
#include "recovery_screen/ProgressGate.h"
#include "recovery_screen/RecoveryFailureText.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace halvora::recovery_screen {

namespace fs = std::filesystem;
using analysis::JobControl;

// Finds the carving thread has written and the main thread not yet taken,
// with the figures of the engine's last report. Owned by the run's thread
// and the model together.
struct PendingHits {
    // Guards the finds and both figures together, as the worker changes them while the main thread
    // may be taking finds.
    std::mutex lock;
    std::vector<analysis::CarveHit> hits;
    std::int64_t scanned = 0;
    std::int64_t total = 0;

    // Empties the list and returns what it held in one step under the lock, so no find is handed
    // over twice and none added meanwhile is lost.
    std::vector<analysis::CarveHit> take()
    {
        std::lock_guard guard(lock);
        return std::exchange(hits, {});
    }
};

// What the carving worker returns: failure holds the text to show, cutShort tells that a stop left
// part of the image unscanned.
struct CarveOutcome {
    std::optional<std::string> failure;
    bool cutShort = false;
};

// The tally of one recovery run, filled on the worker thread and turned into a note by
// finishRecovery.
struct FinishedRecovery {
    // Files that got no output location, unless a stop was the cause. An image that cannot be
    // opened makes the whole list count.
    std::int64_t failures = 0;
    // Written, but shorter than their size: their notes say why.
    std::int64_t incomplete = 0;
    // Files the loop got through, written or not; stays 0 when the image cannot be opened.
    std::int64_t handled = 0;
    bool cutShort = false;
    QString folder;
    analysis::RecoveryFailure firstFailure;  // why the first file that failed did
};

namespace {

QString chooseImageFirst()
{
    return ui::wording("Please choose an image first.", "Bitte zuerst ein Abbild wählen.");
}

QString chooseDestinationFirst()
{
    return ui::wording("Please choose a destination folder first.", "Bitte zuerst einen Zielordner wählen.");
}

QString cancelledText()
{
    return ui::wording("Cancelled.", "Abgebrochen.");
}

// "; first “docs/a.txt”: the file cannot be created (no permission)", or
// ": the image cannot be opened" when the failure concerns no one file.
QString firstFailureText(const analysis::RecoveryFailure& failure, bool german)
{
    const QString text = recoveryFailureText(failure, german);
    // No text means there is no reason to give, so the sentence stays as it is, without a dangling
    // colon.
    if (text.isEmpty())
        return {};
    if (failure.where.empty())
        return QStringLiteral(": ") + text;
    return ui::wording(german, "; first ", "; zuerst ") + text;
}

// The desktop shows nothing when it has no file manager and no xdg-open, so
// the page says it, with the path the user can then open by hand.
QString noFileManagerText(const QString& path)
{
    return ui::isGerman() ? QStringLiteral(
                                "Kein Dateimanager ließ sich starten, um „%1“ zu zeigen. Installiere "
                                "einen Dateimanager und xdg-utils (xdg-open).")
                                .arg(path)
                          : QStringLiteral(
                                "No file manager could be started to show “%1”. Install a file manager "
                                "and xdg-utils (xdg-open).")
                                .arg(path);
}

// Stores the value and tells whether it differed from the old one. Setters emit only on true,
// which also ends the circle of a refreshed widget reporting its value back to the setter.
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Cuts spaces and tabs from both ends and keeps those inside: “  a b ” becomes “a b”. For blanks
// alone the first loop moves start up to end, and the result is empty. Other white space, such as
// a line break, stays.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [&](qsizetype i) { return text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'); };
    while (start < end && blank(start))
        ++start;
    while (end > start && blank(end - 1))
        --end;
    return text.mid(start, end - start);
}

// The first choice of a new model: each known signature type is on. Being a set, it holds an id
// shared by several signatures once, and switching that id switches them together.
std::set<std::string> allSignatureIds()
{
    std::set<std::string> ids;
    for (const auto& sig : analysis::FileSig::all())
        ids.insert(sig.id);
    return ids;
}

fs::path folderPath(const QString& folder)
{
    return fs::path(folder.toStdString());
}

}  // namespace

RecoveryViewModel::RecoveryViewModel(QObject* parent) : RecoveryViewModel(systemServices(), parent)
{}

RecoveryViewModel::RecoveryViewModel(RecoveryServices services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_enabledSigs(allSignatureIds())
{}

// A model that goes while jobs are still counted lets go of the hold here. The AwakeHold is shared
// and may outlive the model, so it could otherwise keep the machine awake.
RecoveryViewModel::~RecoveryViewModel()
{
    if (m_busyCount > 0 && m_services.awake)
        m_services.awake->end();
}

// Runs work through m_tasks and passes its result to done. The worker lowers the counter through
// its own copy of the pointer, so this wrapper does not touch the model from another thread. The
// counter goes up before the hand-over, so a job that has yet to start is counted too, and down
// once work has returned, before done gets the result.
template <typename Work, typename Done> void RecoveryViewModel::runJob(Work work, Done done)
{
    auto live = m_liveWork;
    live->fetch_add(1);
    m_tasks.run(
        [live, work = std::move(work)]() mutable {
            auto result = work();
            live->fetch_sub(1);
            return result;
        },
        std::move(done));
}

// ---- busy count ----

void RecoveryViewModel::beginBusy()
{
    // Overlapping jobs share one hold. With a carving run and an export going, the count is 2; the
    // first endBusy leaves 1 and keeps the hold, the second reaches 0 and releases it. Each
    // beginBusy needs one endBusy, which the finish methods call first.
    ++m_busyCount;
    if (m_services.awake)
        m_services.awake->begin(kAwakeReason);
}

void RecoveryViewModel::endBusy()
{
    // The floor keeps an unpaired call from taking the count to -1, after which the next job would
    // end at -1 instead of 0 and its hold would stay.
    m_busyCount = std::max(0, m_busyCount - 1);
    if (m_busyCount == 0 && m_services.awake)
        m_services.awake->end();
}

// ---- image and destination ----

void RecoveryViewModel::setPage(int page)
{
    if (assign(m_page, page))
        emit changed();
}

void RecoveryViewModel::chooseImage()
{
    // setSource repeats the lock test, because time passes while the dialog is open.
    if (sourceLocked() || !m_services.choose)
        return;
    ChooseRequest request{ui::wording("Choose an image file (for example the .img file created with Halvora)",
                                      "Abbild-Datei wählen (zum Beispiel die mit Halvora erstellte .img-Datei)"),
                          false};
    if (auto path = m_services.choose(request))
        setSource(*path);
}

void RecoveryViewModel::setSource(const QString& path)
{
    if (sourceLocked())
        return;
    // From here on, callbacks started for the previous image carry an older number and are
    // ignored. Choosing the same path again counts as a new image as well.
    ++m_generation;
    m_sourcePath = path;
    std::error_code ec;
    auto size = fs::file_size(fs::path(path.toStdString()), ec);
    // The error_code overload reports an unreadable file without throwing, and such a file gets
    // size 0. The cap comes before the cast, so a size beyond INT64_MAX cannot turn negative.
    m_sourceSize = ec ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(size, INT64_MAX));
    // Results belong to the image they came from, so they go with it, and so does the selection,
    // whose ids refer to the listed files. Search settings, destination and mounted images stay.
    m_hits.clear();
    m_carveNote.clear();
    m_carveScanned = 0;
    m_carveTotal = 0;
    m_parts.clear();
    m_partNotes.clear();
    m_files.clear();
    m_fsNotes.clear();
    m_fsName.clear();
    m_selection.clear();
    m_infoMessage.clear();
    // The signals follow after the last field is cleared, so a listener that reads the model sees
    // one consistent empty state.
    emit hitsReset();
    emit fileRowsChanged();
    emit changed();
}

void RecoveryViewModel::chooseDestination()
{
    if (!m_services.choose)
        return;
    ChooseRequest request{
        ui::wording("Choose the destination folder for recovered files – preferably on a different drive "
                    "than the source",
                    "Zielordner für gefundene Dateien wählen – am besten auf einem anderen Laufwerk als "
                    "dem der Quelle"),
        true};
    if (auto folder = m_services.choose(request))
        setDestination(*folder);
}

void RecoveryViewModel::setDestination(const QString& folder)
{
    if (assign(m_destURL, std::optional<QString>(folder)))
        emit changed();
}

bool RecoveryViewModel::destinationOnSourceVolume() const
{
    if (!m_destURL || m_sourcePath.isEmpty() || !m_services.volumeOf)
        return false;
    auto source = m_services.volumeOf(m_sourcePath.toStdString());
    auto dest = m_services.volumeOf(m_destURL->toStdString());
    // Both identities have to be known. Comparing the optionals alone would make two failed
    // lookups equal and raise the warning without grounds.
    return source && dest && *source == *dest;
}

QString RecoveryViewModel::folderTimestamp() const
{
    QDateTime now = m_services.now ? m_services.now() : QDateTime::currentDateTime();
    // The fields have fixed widths and run from year to second, so folder names sort by time.
    return now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// ---- carving ----

void RecoveryViewModel::setSigEnabled(const std::string& id, bool on)
{
    // insert tells whether the id was new and erase how many it removed, so asking for the state
    // already held emits nothing.
    bool changedNow = on ? m_enabledSigs.insert(id).second : m_enabledSigs.erase(id) > 0;
    if (changedNow)
        emit changed();
}

void RecoveryViewModel::setAlignChoice(int bytes)
{
    if (assign(m_alignChoice, bytes))
        emit changed();
}

void RecoveryViewModel::setMinSizeKiB(int kib)
{
    if (assign(m_minSizeKiB, kib))
        emit changed();
}

void RecoveryViewModel::startCarving()
{
    // A second start would carve into the same run folder beside the first.
    if (m_carving)
        return;
    // The chosen signatures are gathered before the checks, in the order of FileSig::all. The
    // checks run from image to destination to file types, and the note names the first thing
    // missing.
    QString refusal;
    std::vector<analysis::FileSig> sigs;
    for (const auto& sig : analysis::FileSig::all())
        if (m_enabledSigs.count(sig.id))
            sigs.push_back(sig);
    if (m_sourcePath.isEmpty())
        refusal = chooseImageFirst();
    else if (!m_destURL)
        refusal = chooseDestinationFirst();
    else if (sigs.empty())
        refusal = ui::wording("Please choose at least one file type.", "Bitte mindestens einen Dateityp wählen.");
    if (!refusal.isEmpty()) {
        m_carveNote = refusal;
        emit changed();
        return;
    }
    // Each run gets a new control, so a pause or stop meant for an earlier run cannot reach this
    // one. The member keeps it for the pause switch, while engine and worker hold their own
    // references.
    auto control = std::make_shared<JobControl>();
    m_carveControl = control;
    m_carving = true;
    m_carvePaused = false;
    m_hits.clear();
    m_carveNote.clear();
    m_carveScanned = 0;
    // Taken from the file size, so that progress has a total before the engine's first report.
    m_carveTotal = m_sourceSize;
    auto pending = std::make_shared<PendingHits>();
    m_pendingHits = pending;

    analysis::CarveEngine engine;
    engine.path = m_sourcePath.toStdString();
    engine.dest = folderPath(*m_destURL) / ("Gefunden-" + folderTimestamp().toStdString());
    engine.sigs = std::move(sigs);
    engine.align = m_alignChoice;
    // The cast comes before the multiplication: 2097152 KiB times 1024 is 2147483648 bytes, one
    // more than a 32-bit int can hold.
    engine.minSize = static_cast<std::int64_t>(m_minSizeKiB) * 1024;
    engine.control = control;
    engine.german = ui::isGerman();
    // Called while the engine runs on the worker, so it just stores the find under the lock. The
    // next progress report carries it over, and many finds then cost one posted call.
    engine.onHit = [pending](const analysis::CarveHit& hit) {
        std::lock_guard guard(pending->lock);
        pending->hits.push_back(hit);
    };
    const auto post = m_tasks.poster();
    const std::uint64_t generation = m_generation;
    // Captures this, so it must run through post and not directly on the worker. The generation is
    // the one at the start, not the one current when the call arrives.
    auto apply = [this, generation](const std::vector<analysis::CarveHit>& batch, std::int64_t scanned,
                                    std::int64_t total) { applyCarveProgress(generation, batch, scanned, total); };
    // Takes the finds gathered since the last report and posts them with its figures. Finds made
    // after the last report stay in pending, where finishCarving collects them. The figures are
    // stored as well, because the worker compares them after a stop.
    engine.onProgress = [pending, post, apply](std::int64_t scanned, std::int64_t total, int) {
        std::vector<analysis::CarveHit> batch;
        {
            std::lock_guard guard(pending->lock);
            batch = std::exchange(pending->hits, {});
            pending->scanned = scanned;
            pending->total = total;
        }
        // The lock is let go before the hand-over.
        post([apply, batch = std::move(batch), scanned, total] { apply(batch, scanned, total); });
    };
    // Counted before the job starts, so that the endBusy in finishCarving has its partner. The
    // reset signal likewise goes out before the run can append rows.
    beginBusy();
    emit hitsReset();
    emit changed();
    runJob(
        [engine = std::move(engine), control, pending]() mutable {
            CarveOutcome outcome{engine.run(), false};
            if (control->isCancelled()) {
                // A stop pressed after the last byte was scanned cut nothing short.
                std::lock_guard guard(pending->lock);
                // Stopped at 300 of 1000 bytes this is true and the note says cancelled; at 1000
                // of 1000 it is false and the run counts as done.
                outcome.cutShort = pending->scanned < pending->total;
            }
            return outcome;
        },
        [this, generation](CarveOutcome outcome) { finishCarving(generation, outcome.failure, outcome.cutShort); });
}

void RecoveryViewModel::appendHits(std::vector<analysis::CarveHit> batch)
{
    if (batch.empty())
        return;
    // Read before the insert, so it is the index of the first new row: with 5 finds held and 3
    // added, the signal carries 5 and 3. Moving the elements out leaves the batch's size as it
    // was.
    const int first = static_cast<int>(m_hits.size());
    m_hits.insert(m_hits.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    emit hitsAppended(first, static_cast<int>(batch.size()));
}

void RecoveryViewModel::applyCarveProgress(std::uint64_t generation, std::vector<analysis::CarveHit> batch,
                                           std::int64_t scanned, std::int64_t total)
{
    if (generation != m_generation)
        return;
    // Has to be read before the batch is moved away on the next line.
    const bool grew = !batch.empty();
    appendHits(std::move(batch));
    bool moved = assign(m_carveScanned, scanned);
    // assign stands left of the || so that it runs in any case; the other way round, a change in
    // scanned would skip storing the total.
    moved = assign(m_carveTotal, total) || moved;
    if (grew || moved)
        emit changed();
}

void RecoveryViewModel::finishCarving(std::uint64_t generation, std::optional<std::string> failure, bool cutShort)
{
    // Count and flags are reset whatever the generation, since the run is over either way. Finds
    // and note are kept only if the image is still the one that was carved.
    endBusy();
    m_carving = false;
    m_carvePaused = false;
    // Finds that no progress report has carried over yet.
    auto rest = m_pendingHits ? m_pendingHits->take() : std::vector<analysis::CarveHit>{};
    if (generation == m_generation) {
        // The rest goes in before the note is worded, because the note counts m_hits. A failure
        // takes precedence over a stop, and a stop over the count.
        appendHits(std::move(rest));
        if (failure)
            m_carveNote = QString::fromStdString(*failure);
        else if (cutShort)
            m_carveNote = cancelledText();
        else
            m_carveNote = ui::wording("Done: ", "Fertig: ") + QString::number(m_hits.size()) +
                          ui::wording(" file(s) found.", " Datei(en) gefunden.");
    }
    emit changed();
}

void RecoveryViewModel::toggleCarvePause()
{
    // The flag is what the model reports, the control is what the worker sees; both are set here
    // so that they agree.
    m_carvePaused = !m_carvePaused;
    if (m_carveControl)
        m_carveControl->setPaused(m_carvePaused);
    emit changed();
}

// ---- partition search ----

void RecoveryViewModel::setPartStep(std::int64_t step)
{
    if (assign(m_partStep, step))
        emit changed();
}

void RecoveryViewModel::startPartitionScan()
{
    if (m_scanningParts)
        return;
    if (m_sourcePath.isEmpty()) {
        // This refusal goes to the message line under the cards, while those of carving go to the
        // carving note.
        m_infoMessage = chooseImageFirst();
        emit changed();
        return;
    }
    auto control = std::make_shared<JobControl>();
    m_partControl = control;
    m_scanningParts = true;
    m_partProgress = 0;
    m_parts.clear();
    m_partNotes.clear();
    beginBusy();
    emit changed();
    const auto post = m_tasks.poster();
    const std::uint64_t generation = m_generation;
    // Drops values for an earlier image and values equal to the last one, so changed is emitted
    // for visible progress.
    auto apply = [this, generation](double value) {
        if (generation == m_generation && assign(m_partProgress, value))
            emit changed();
    };
    // Path, step and language are copied at the start, so settings changed during the search do
    // not affect it.
    runJob(
        [path = m_sourcePath.toStdString(), step = m_partStep, control, post, apply, german = ui::isGerman()] {
            // The gate decides which reports are posted, so a fast scan does not flood the main
            // thread; it is told when the value has reached the end.
            ProgressGate gate;
            auto progress = [&](double value) {
                if (gate.due(value >= 1))
                    post([apply, value] { apply(value); });
            };
            return analysis::findPartitions(path, step, *control, progress, german);
        },
        [this, generation](analysis::PartitionSearchResult result) {
            finishPartitionScan(generation, std::move(result.partitions), std::move(result.notes));
        });
}

void RecoveryViewModel::finishPartitionScan(std::uint64_t generation, std::vector<analysis::FoundPartition> partitions,
                                            std::vector<std::string> notes)
{
    endBusy();
    // Partitions of an image replaced meanwhile are dropped, yet the busy count and the running
    // flag are reset in either case.
    if (generation == m_generation) {
        m_parts = std::move(partitions);
        m_partNotes.clear();
        for (const auto& note : notes)
            m_partNotes.append(QString::fromStdString(note));
    }
    m_scanningParts = false;
    emit changed();
}

// ---- partition export ----

QString RecoveryViewModel::exportFileName(std::int64_t offset) const
{
    // Drops the last suffix and writes the offset in hexadecimal: “disk.v2.img” at 1048576 gives
    // “disk.v2-partition-100000.img”. The same image name and offset give the same file name
    // again.
    return QFileInfo(m_sourcePath).completeBaseName() + QStringLiteral("-partition-") + QString::number(offset, 16) +
           QStringLiteral(".img");
}

void RecoveryViewModel::exportPartition(const analysis::FoundPartition& partition)
{
    if (m_exporting)
        return;
    // Passing these checks guarantees that the destination and the partition's size are present;
    // both are dereferenced below. A size below 1 is treated as unknown.
    QString refusal;
    if (!m_destURL)
        refusal = chooseDestinationFirst();
    else if (!partition.size || *partition.size < 1)
        refusal = ui::wording("The size of this partition is unknown.", "Die Größe dieser Partition ist unbekannt.");
    if (!refusal.isEmpty()) {
        m_exportNote = refusal;
        emit changed();
        return;
    }
    // Worked out once and given to both the worker and finishExport, so the note names the file
    // that was written even if the destination is changed meanwhile.
    const QString output = QDir(*m_destURL).filePath(exportFileName(partition.offset));
    m_exporting = true;
    m_exportProgress = 0;
    m_exportNote.clear();
    beginBusy();
    emit changed();
    const auto post = m_tasks.poster();
    auto apply = [this](double value) {
        if (assign(m_exportProgress, value))
            emit changed();
    };
    runJob(
        [path = m_sourcePath.toStdString(), output, offset = partition.offset, size = *partition.size, post, apply] {
            ProgressGate gate;
            auto progress = [&](std::int64_t done, std::int64_t total) {
                // Divided as doubles: 3 of 4 gives 0.75, where integers would give 0 until the
                // very end.
                const double value = static_cast<double>(done) / static_cast<double>(total);
                if (gate.due(done == total))
                    post([apply, value] { apply(value); });
            };
            return exportPartitionFile(path, folderPath(output), offset, size, progress);
        },
        [this, output](ExportOutcome outcome) { finishExport(outcome.saved, outcome.missing, output); });
}

void RecoveryViewModel::finishExport(bool saved, std::int64_t missing, const QString& output)
{
    endBusy();
    m_exporting = false;
    // Read once, so that the pieces of one sentence come out in the same language. A copy with
    // missing bytes still counts as saved, and the note adds how many are lacking.
    const bool german = ui::isGerman();
    if (!saved)
        m_exportNote = ui::wording(german, "The export failed (destination full?).",
                                   "Der Export ist fehlgeschlagen (Ziel voll?).");
    else if (missing == 0)
        m_exportNote = ui::wording(german, "Saved: ", "Gespeichert: ") + output;
    else
        m_exportNote =
            ui::wording(german, "Saved: ", "Gespeichert: ") + output +
            ui::wording(german,
                        " – the image ends before the partition does: ", " – das Abbild endet vor der Partition: ") +
            QString::number(missing) + ui::wording(german, " bytes are missing.", " Byte fehlen.");
    emit changed();
}

// ---- listing ----

void RecoveryViewModel::setVolumeOffsetText(const QString& text)
{
    if (assign(m_volumeOffsetText, text))
        emit changed();
}

void RecoveryViewModel::setIncludeExisting(bool on)
{
    // Takes effect at the next listing, so the rows shown now stay as they are.
    if (assign(m_includeExisting, on))
        emit changed();
}

void RecoveryViewModel::setOnlyDeleted(bool on)
{
    // This filter and the search text decide what shownRows returns, so both setters announce new
    // rows besides the general change.
    if (!assign(m_onlyDeleted, on))
        return;
    emit fileRowsChanged();
    emit changed();
}

void RecoveryViewModel::setSearch(const QString& text)
{
    if (!assign(m_search, text))
        return;
    emit fileRowsChanged();
    emit changed();
}

// Gives indices into m_files in listing order, valid until that list changes. A file has to pass
// both the deleted filter and the search.
std::vector<std::size_t> RecoveryViewModel::shownRows() const
{
    const QString q = trimBlanks(m_search);
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const auto& file = m_files[i];
        if (m_onlyDeleted && !file.deleted)
            continue;
        if (!q.isEmpty()) {
            // The search looks at path and name joined, so “docs/a” finds a.txt in docs. A file
            // without a path is matched by its name alone, with no slash in front.
            const std::string full = file.path.empty() ? file.name : file.path + "/" + file.name;
            if (!QString::fromStdString(full).contains(q, Qt::CaseInsensitive))
                continue;
        }
        rows.push_back(i);
    }
    return rows;
}

// Copies the records shownRows points at, so the result stays usable after m_files changes.
std::vector<analysis::RecoverableFile> RecoveryViewModel::shownFiles() const
{
    std::vector<analysis::RecoverableFile> shown;
    for (std::size_t i : shownRows())
        shown.push_back(m_files[i]);
    return shown;
}

void RecoveryViewModel::startListing()
{
    // A listing replaces the files and the selection, so it waits for a recovery to end as well.
    if (m_listing || m_recovering)
        return;
    if (m_sourcePath.isEmpty()) {
        m_infoMessage = chooseImageFirst();
        emit changed();
        return;
    }
    // Unreadable text and a negative number get the same message. The check comes before the
    // clearing, so a typing error leaves the earlier list in place.
    auto offset = parseOffset(m_volumeOffsetText.toStdString());
    if (!offset || *offset < 0) {
        m_fsNotes = QStringList{ui::wording("The start is not a valid number.", "Der Beginn ist keine gültige Zahl.")};
        emit changed();
        return;
    }
    auto control = std::make_shared<JobControl>();
    m_listControl = control;
    m_listing = true;
    m_listCount = 0;
    m_files.clear();
    m_fsNotes.clear();
    m_fsName.clear();
    m_selection.clear();
    beginBusy();
    emit fileRowsChanged();
    emit changed();
    const auto post = m_tasks.poster();
    const std::uint64_t generation = m_generation;
    auto apply = [this, generation](std::int64_t records) {
        if (generation == m_generation && assign(m_listCount, records))
            emit changed();
    };
    runJob(
        [path = m_sourcePath.toStdString(), offset = *offset, include = m_includeExisting, control, post, apply,
         german = ui::isGerman()] {
            // Shared, not copied: a listing may hold over a million records.
            auto result = std::make_shared<std::optional<analysis::FileListing>>();
            // If the image cannot be opened, the inner optional stays empty, and finishListing
            // then shows the note for an unrecognised file system.
            if (auto image = analysis::RawFile::open(path)) {
                ProgressGate gate;
                auto progress = [&](std::int64_t records) {
                    if (gate.due())
                        post([apply, records] { apply(records); });
                };
                *result = analysis::listFiles(*image, offset, include, *control, progress, german);
            }
            return result;
        },
        [this, generation](std::shared_ptr<std::optional<analysis::FileListing>> result) {
            finishListing(generation, std::move(result));
        });
}

void RecoveryViewModel::finishListing(std::uint64_t generation,
                                      std::shared_ptr<std::optional<analysis::FileListing>> listing)
{
    endBusy();
    m_listing = false;
    if (generation == m_generation) {
        // The pointer leads to an optional: one star tests whether there is a listing, two reach
        // it.
        if (*listing) {
            auto& found = **listing;
            // Moves the records out of the shared listing, as copying a long one would take time
            // on the main thread and double the memory.
            m_files.assign(std::make_move_iterator(found.entries.begin()),
                           std::make_move_iterator(found.entries.end()));
            m_fsNotes.clear();
            for (const auto& note : found.notes)
                m_fsNotes.append(QString::fromStdString(note));
            m_fsName = QString::fromStdString(found.fileSystem);
            // A recognised file system without files is no failure, so the hint is added after the
            // notes that came with the listing.
            if (m_files.empty())
                m_fsNotes.append(
                    ui::wording("No files found. With “Deleted only” that may be fine if nothing is missing; "
                                "otherwise turn on “Include existing files”.",
                                "Keine Dateien gefunden. Bei „Nur Gelöschte“ ist das ein gutes Zeichen, wenn "
                                "nichts fehlt; sonst „Auch vorhandene Dateien“ einschalten."));
        } else {
            m_fsNotes =
                QStringList{ui::wording("No supported file system (FAT, exFAT, NTFS) was recognised at this position. "
                                        "Check the start or search under “Partitions”.",
                                        "An dieser Stelle wurde kein unterstütztes Dateisystem (FAT, exFAT, NTFS) "
                                        "erkannt. Prüfe den Beginn oder suche unter „Partitionen“.")};
        }
        emit fileRowsChanged();
    }
    emit changed();
}

// ---- recovery ----

void RecoveryViewModel::setSelection(const QSet<std::int64_t>& ids)
{
    // Holds file ids, not row numbers, so a new filter or search does not shift what is selected.
    if (assign(m_selection, ids))
        emit changed();
}

void RecoveryViewModel::recoverFiles(bool all)
{
    if (m_recovering)
        return;
    if (!m_destURL) {
        m_recoverNote = chooseDestinationFirst();
        emit changed();
        return;
    }
    // The worker gets its own copies, so later changes to the list or the selection do not reach
    // it. With all set, this means the rows that pass the filters, not the whole listing;
    // otherwise selected files count even while a filter hides them.
    auto list = std::make_shared<std::vector<analysis::RecoverableFile>>();
    if (all) {
        *list = shownFiles();
    } else {
        for (const auto& file : m_files)
            if (m_selection.contains(file.id))
                list->push_back(file);
    }
    if (list->empty()) {
        m_recoverNote = ui::wording("Nothing selected.", "Nichts ausgewählt.");
        emit changed();
        return;
    }
    const QString folder = QDir(*m_destURL).filePath(QStringLiteral("Wiederhergestellt-") + folderTimestamp());
    // Each run has its own control; the loop tests it between files and recover receives it for
    // the time within one.
    auto control = std::make_shared<JobControl>();
    m_recoverControl = control;
    m_recovering = true;
    m_recoverDone = 0;
    m_recoverTotal = static_cast<std::int64_t>(list->size());
    m_recoverNote.clear();
    beginBusy();
    emit changed();
    const auto post = m_tasks.poster();
    auto apply = [this](std::int64_t handled) {
        if (assign(m_recoverDone, handled))
            emit changed();
    };
    runJob(
        [path = m_sourcePath.toStdString(), list, control, folder, post, apply] {
            FinishedRecovery result;
            result.folder = folder;
            auto image = analysis::RawFile::open(path);
            // Without the image no file can be written, so the whole list counts as failed, with
            // one reason that names no file.
            if (!image) {
                result.failures = static_cast<std::int64_t>(list->size());
                result.firstFailure.kind = analysis::RecoveryFailure::Kind::ImageUnopenable;
            } else {
                ProgressGate gate;
                const fs::path destination = folderPath(folder);
                analysis::RecoveredNames names;
                for (const auto& file : *list) {
                    // Tested before each file, so that a stop begins no further one.
                    if (control->isCancelled()) {
                        result.cutShort = true;
                        break;
                    }
                    auto recovered = analysis::RecoveredFileWriter::recover(*image, file, destination, *control, names);
                    if (!recovered.location) {
                        // A missing location can also mean that the stop came in the middle of
                        // this file; that must not be reported as a write failure.
                        if (control->isCancelled()) {
                            result.cutShort = true;
                        } else {
                            // The comparison uses the count from before the increment, so it holds
                            // for the first failure alone and later ones do not overwrite its
                            // reason.
                            if (result.failures++ == 0)
                                result.firstFailure = recovered.failure;
                        }
                    } else if (analysis::RecoveredFileWriter::writtenLength(file, image->size()) < file.size) {
                        ++result.incomplete;
                    }
                    // Failed files count too, so progress reaches the total. The local copy is
                    // what the posted closure captures, because it runs later, when the loop may
                    // have moved on.
                    const std::int64_t handled = ++result.handled;
                    if (gate.due(handled == static_cast<std::int64_t>(list->size())))
                        post([apply, handled] { apply(handled); });
                }
            }
            return result;
        },
        [this](FinishedRecovery result) { finishRecovery(result); });
}

void RecoveryViewModel::finishRecovery(const FinishedRecovery& result)
{
    endBusy();
    m_recovering = false;
    // Set from the result, since the gate may have held back the latest count.
    m_recoverDone = result.handled;
    const bool german = ui::isGerman();
    // A stop gives just the cancelled text; the counts and the folder are shown for runs that went
    // through the list.
    if (result.cutShort) {
        m_recoverNote = cancelledText();
    } else if (result.failures == 0 && result.incomplete == 0) {
        m_recoverNote = ui::wording(german, "Done. Folder: ", "Fertig. Ordner: ") + result.folder;
    } else {
        QString failed = QString::number(result.failures) + ui::wording(german, " file(s) could not be written",
                                                                        " Datei(en) konnten nicht geschrieben werden");
        QString incomplete = QString::number(result.incomplete) +
                             ui::wording(german, " file(s) were written incomplete (see their notes)",
                                         " Datei(en) wurden unvollständig geschrieben (siehe ihre Hinweise)");
        // Both counts at zero was handled above, so the sentence names no zero. With 2 failures
        // and 1 incomplete file it reads “2 file(s) could not be written and 1 file(s) were
        // written incomplete …”.
        QString what = result.incomplete == 0 ? failed
                       : result.failures == 0 ? incomplete
                                              : failed + ui::wording(german, " and ", " und ") + incomplete;
        // The first failure's reason closes the sentence, so it never splits the two counts.
        if (result.failures > 0)
            what += firstFailureText(result.firstFailure, german);
        m_recoverNote = ui::wording(german, "Done, but ", "Fertig, aber ") + what +
                        ui::wording(german, ". Folder: ", ". Ordner: ") + result.folder;
    }
    emit changed();
}

// ---- mounting ----

void RecoveryViewModel::mountImage()
{
    // Mounting and unmounting share this flag, so one of them runs at a time.
    if (m_mountBusy || !m_services.attach)
        return;
    if (m_sourcePath.isEmpty()) {
        m_mountNote = chooseImageFirst();
        emit changed();
        return;
    }
    m_mountBusy = true;
    m_mountNote.clear();
    emit changed();
    // Not entered in the busy count, so mounting takes no awake hold and finishMount has no
    // endBusy to call. The service is copied into the closure, which keeps the worker from reading
    // the model.
    runJob([attach = m_services.attach, path = m_sourcePath.toStdString(),
            german = ui::isGerman()] { return attach(path, german); },
           [this](analysis::MountAttach result) { finishMount(std::move(result)); });
}

void RecoveryViewModel::finishMount(analysis::MountAttach result)
{
    m_mountBusy = false;
    // The image decides between success and failure. Notes can come with a success and are added
    // to its text.
    if (result.image) {
        m_mounted.push_back(*result.image);
        m_mountNote = ui::wording("Mounted (read only).", "Eingehängt (nur lesend).");
        for (const auto& note : result.notes)
            m_mountNote += " " + QString::fromStdString(note);
    } else {
        // An error without text leaves the note empty.
        m_mountNote = QString::fromStdString(result.error.value_or(std::string()));
    }
    emit changed();
}

// A file that cannot be revealed is reported in the carving note, a folder that cannot be opened
// in the mounting note. The same failure repeated leaves the text as it is and emits nothing.
void RecoveryViewModel::noteRevealFailed(const QString& file)
{
    if (assign(m_carveNote, noFileManagerText(file)))
        emit changed();
}

void RecoveryViewModel::noteOpenFailed(const QString& folder)
{
    if (assign(m_mountNote, noFileManagerText(folder)))
        emit changed();
}

void RecoveryViewModel::unmountImage(const analysis::MountedImage& image)
{
    if (m_mountBusy || !m_services.detach)
        return;
    m_mountBusy = true;
    emit changed();
    // The image is captured by value, because the reference may point into m_mounted, which can
    // change while the worker runs. Its id goes along for finishUnmount.
    runJob([detach = m_services.detach, image, german = ui::isGerman()] { return detach(image, german); },
           [this, id = image.id](std::optional<std::string> error) { finishUnmount(std::move(error), id); });
}

void RecoveryViewModel::finishUnmount(std::optional<std::string> error, const std::string& id)
{
    m_mountBusy = false;
    if (error) {
        // The entry stays in the list after an error, so unmounting can be tried again.
        m_mountNote = QString::fromStdString(*error);
    } else {
        // Matched by id and not by position, as positions shift when entries before it go.
        std::erase_if(m_mounted, [&](const analysis::MountedImage& m) { return m.id == id; });
        m_mountNote = ui::wording("Unmounted.", "Ausgehängt.");
    }
    emit changed();
}

}  // namespace halvora::recovery_screen
