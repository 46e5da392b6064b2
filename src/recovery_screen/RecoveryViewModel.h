#pragma once

#include "analysis/CarveHit.h"
#include "analysis/FileListing.h"
#include "analysis/FoundPartition.h"
#include "analysis/JobControl.h"
#include "analysis/MountedImage.h"
#include "analysis/RecoverableFile.h"
#include "recovery_screen/RecoveryServices.h"
#include "ui/BackgroundTasks.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvora::recovery_screen {

struct PendingHits;
struct FinishedRecovery;

// The recovery screen's state: the image and the destination, carving, the
// partition search and the export of a found partition, the listing of a
// file system, the recovery of listed files and the mounted images. Made with
// no arguments it cannot fail and starts no work, timer, process or file
// access: the main window relies on that when it builds the screen at start.
//
// Every command returns at once; the long work runs on threads of its own
// that the model never waits for. Results come back to the main thread and
// are dropped when the model has gone or when they were made from another
// image than the one chosen now. Main thread only.
class RecoveryViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAwakeReason = "Halvora: Wiederherstellung";

    explicit RecoveryViewModel(QObject* parent = nullptr);
    explicit RecoveryViewModel(RecoveryServices services, QObject* parent = nullptr);
    // Never waits: running work goes on and its results are dropped.
    ~RecoveryViewModel() override;

    // ---- image and destination ----
    const QString& sourcePath() const { return m_sourcePath; }
    std::int64_t sourceSize() const { return m_sourceSize; }
    const std::optional<QString>& destURL() const { return m_destURL; }
    int page() const { return m_page; }
    void setPage(int page);
    const QString& infoMessage() const { return m_infoMessage; }
    void chooseImage();
    // Takes the image and clears the results of earlier work. Ignored while
    // a job of the busy count runs: its results belong to the image it reads.
    void setSource(const QString& path);
    // True while the image may not be changed.
    bool sourceLocked() const { return m_busyCount > 0; }
    void chooseDestination();
    void setDestination(const QString& folder);
    bool destinationOnSourceVolume() const;
    // The time stamp of run folders: "yyyyMMdd-HHmmss" of the local time.
    QString folderTimestamp() const;

    // ---- carving ----
    const std::set<std::string>& enabledSigs() const { return m_enabledSigs; }
    void setSigEnabled(const std::string& id, bool on);
    int alignChoice() const { return m_alignChoice; }
    void setAlignChoice(int bytes);
    int minSizeKiB() const { return m_minSizeKiB; }
    void setMinSizeKiB(int kib);
    bool carving() const { return m_carving; }
    bool carvePaused() const { return m_carvePaused; }
    std::int64_t carveScanned() const { return m_carveScanned; }
    std::int64_t carveTotal() const { return m_carveTotal; }
    const std::vector<analysis::CarveHit>& hits() const { return m_hits; }
    const QString& carveNote() const { return m_carveNote; }
    const std::shared_ptr<analysis::JobControl>& carveControl() const { return m_carveControl; }
    void startCarving();
    void toggleCarvePause();

    // ---- partition search and export ----
    std::int64_t partStep() const { return m_partStep; }
    void setPartStep(std::int64_t step);
    bool scanningParts() const { return m_scanningParts; }
    double partProgress() const { return m_partProgress; }
    const std::vector<analysis::FoundPartition>& parts() const { return m_parts; }
    const QStringList& partNotes() const { return m_partNotes; }
    const std::shared_ptr<analysis::JobControl>& partControl() const { return m_partControl; }
    void startPartitionScan();
    bool exporting() const { return m_exporting; }
    double exportProgress() const { return m_exportProgress; }
    const QString& exportNote() const { return m_exportNote; }
    void exportPartition(const analysis::FoundPartition& partition);
    // "<image name without extension>-partition-<hex offset>.img".
    QString exportFileName(std::int64_t offset) const;

    // ---- listing ----
    const QString& volumeOffsetText() const { return m_volumeOffsetText; }
    void setVolumeOffsetText(const QString& text);
    bool includeExisting() const { return m_includeExisting; }
    void setIncludeExisting(bool on);
    bool onlyDeleted() const { return m_onlyDeleted; }
    void setOnlyDeleted(bool on);
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    bool listing() const { return m_listing; }
    std::int64_t listCount() const { return m_listCount; }
    const std::vector<analysis::RecoverableFile>& files() const { return m_files; }
    const QString& fsName() const { return m_fsName; }
    const QStringList& fsNotes() const { return m_fsNotes; }
    const std::shared_ptr<analysis::JobControl>& listControl() const { return m_listControl; }
    // Positions in files() of the rows the filter lets through, in order.
    std::vector<std::size_t> shownRows() const;
    std::vector<analysis::RecoverableFile> shownFiles() const;
    // Refused while a recovery runs: it reads the listing's records.
    void startListing();

    // ---- recovery of listed files ----
    const QSet<std::int64_t>& selection() const { return m_selection; }
    void setSelection(const QSet<std::int64_t>& ids);
    bool recovering() const { return m_recovering; }
    std::int64_t recoverDone() const { return m_recoverDone; }
    std::int64_t recoverTotal() const { return m_recoverTotal; }
    const QString& recoverNote() const { return m_recoverNote; }
    const std::shared_ptr<analysis::JobControl>& recoverControl() const { return m_recoverControl; }
    void recoverFiles(bool all);

    // ---- mounting ----
    const std::vector<analysis::MountedImage>& mounted() const { return m_mounted; }
    const QString& mountNote() const { return m_mountNote; }
    bool mountBusy() const { return m_mountBusy; }
    void mountImage();
    void unmountImage(const analysis::MountedImage& image);

    // The desktop could not show a find or a mount point: the page's note
    // line says so in the window's language.
    void noteRevealFailed(const QString& file);
    void noteOpenFailed(const QString& folder);

    // Jobs of the busy count running now (carving, search, export, listing,
    // recovery); the awake hold is held while it is above 0.
    int busyCount() const { return m_busyCount; }
    // Worker threads still running, readable after the model has gone.
    std::shared_ptr<const std::atomic<int>> liveThreads() const { return m_liveWork; }

signals:
    void changed();
    // The finds table: cleared, or rows [first, first + count) appended.
    void hitsReset();
    void hitsAppended(int first, int count);
    // The listing or its filter changed: the shown rows are to be taken anew.
    void fileRowsChanged();

private:
    // Runs `work` on a thread of its own and `done` with its result on the
    // main thread while the model lives; counts the running work.
    template <typename Work, typename Done> void runJob(Work work, Done done);
    void beginBusy();
    void endBusy();
    void applyCarveProgress(std::uint64_t generation, std::vector<analysis::CarveHit> batch, std::int64_t scanned,
                            std::int64_t total);
    void appendHits(std::vector<analysis::CarveHit> batch);
    void finishCarving(std::uint64_t generation, std::optional<std::string> failure, bool cutShort);
    void finishPartitionScan(std::uint64_t generation, std::vector<analysis::FoundPartition> partitions,
                             std::vector<std::string> notes);
    void finishExport(bool saved, std::int64_t missing, const QString& output);
    void finishListing(std::uint64_t generation, std::shared_ptr<std::optional<analysis::FileListing>> listing);
    void finishRecovery(const FinishedRecovery& result);
    void finishMount(analysis::MountAttach result);
    void finishUnmount(std::optional<std::string> error, const std::string& id);

    RecoveryServices m_services;
    ui::BackgroundTasks m_tasks;
    std::shared_ptr<std::atomic<int>> m_liveWork = std::make_shared<std::atomic<int>>(0);
    // Counts setSource calls; every result carries the count of its start.
    std::uint64_t m_generation = 0;

    QString m_sourcePath;
    std::int64_t m_sourceSize = 0;
    std::optional<QString> m_destURL;
    int m_page = 0;
    QString m_infoMessage;
    std::set<std::string> m_enabledSigs;
    int m_alignChoice = 512;
    int m_minSizeKiB = 4;
    bool m_carving = false;
    bool m_carvePaused = false;
    std::int64_t m_carveScanned = 0;
    std::int64_t m_carveTotal = 0;
    std::vector<analysis::CarveHit> m_hits;
    QString m_carveNote;
    std::shared_ptr<analysis::JobControl> m_carveControl;
    int m_busyCount = 0;
    std::shared_ptr<PendingHits> m_pendingHits;
    std::int64_t m_partStep = 1048576;
    bool m_scanningParts = false;
    double m_partProgress = 0;
    std::vector<analysis::FoundPartition> m_parts;
    QStringList m_partNotes;
    std::shared_ptr<analysis::JobControl> m_partControl;
    bool m_exporting = false;
    double m_exportProgress = 0;
    QString m_exportNote;
    QString m_volumeOffsetText = QStringLiteral("0");
    bool m_includeExisting = false;
    bool m_onlyDeleted = true;
    QString m_search;
    bool m_listing = false;
    std::int64_t m_listCount = 0;
    std::vector<analysis::RecoverableFile> m_files;
    QString m_fsName;
    QStringList m_fsNotes;
    QSet<std::int64_t> m_selection;
    bool m_recovering = false;
    std::int64_t m_recoverDone = 0;
    std::int64_t m_recoverTotal = 0;
    QString m_recoverNote;
    // The listing and the recovery each keep their own token, so each Stop
    // stops its own job.
    std::shared_ptr<analysis::JobControl> m_listControl;
    std::shared_ptr<analysis::JobControl> m_recoverControl;
    std::vector<analysis::MountedImage> m_mounted;
    QString m_mountNote;
    bool m_mountBusy = false;
};

}  // namespace halvora::recovery_screen
