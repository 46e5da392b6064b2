#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace halvora::recovery_screen {

// The recovery screen's state. Made with no arguments, it cannot fail and
// starts no work, timer, process or file access: the main window relies on
// that when it builds the screen at start.
//
// The result lists of the analysis engines (finds, partitions, listed files,
// mounted images), their pause/cancel tokens, the signature choice and the
// sleep guard join this model together with the engine types they hold.
class RecoveryViewModel : public QObject {
    Q_OBJECT
public:
    explicit RecoveryViewModel(QObject* parent = nullptr);

    const QString& sourcePath() const { return m_sourcePath; }
    std::int64_t sourceSize() const { return m_sourceSize; }
    const std::optional<QString>& destURL() const { return m_destURL; }
    int page() const { return m_page; }
    const QString& infoMessage() const { return m_infoMessage; }
    int alignChoice() const { return m_alignChoice; }
    int minSizeKiB() const { return m_minSizeKiB; }
    bool carving() const { return m_carving; }
    bool carvePaused() const { return m_carvePaused; }
    std::int64_t carveScanned() const { return m_carveScanned; }
    std::int64_t carveTotal() const { return m_carveTotal; }
    const QString& carveNote() const { return m_carveNote; }
    int busyCount() const { return m_busyCount; }
    std::int64_t partStep() const { return m_partStep; }
    bool scanningParts() const { return m_scanningParts; }
    double partProgress() const { return m_partProgress; }
    const QStringList& partNotes() const { return m_partNotes; }
    bool exporting() const { return m_exporting; }
    double exportProgress() const { return m_exportProgress; }
    const QString& exportNote() const { return m_exportNote; }
    const QString& volumeOffsetText() const { return m_volumeOffsetText; }
    bool includeExisting() const { return m_includeExisting; }
    bool onlyDeleted() const { return m_onlyDeleted; }
    const QString& search() const { return m_search; }
    bool listing() const { return m_listing; }
    std::int64_t listCount() const { return m_listCount; }
    const QString& fsName() const { return m_fsName; }
    const QStringList& fsNotes() const { return m_fsNotes; }
    const QSet<std::int64_t>& selection() const { return m_selection; }
    bool recovering() const { return m_recovering; }
    std::int64_t recoverDone() const { return m_recoverDone; }
    std::int64_t recoverTotal() const { return m_recoverTotal; }
    const QString& recoverNote() const { return m_recoverNote; }
    const QString& mountNote() const { return m_mountNote; }
    bool mountBusy() const { return m_mountBusy; }

signals:
    void changed();

private:
    QString m_sourcePath;
    std::int64_t m_sourceSize = 0;
    std::optional<QString> m_destURL;
    int m_page = 0;
    QString m_infoMessage;
    int m_alignChoice = 512;
    int m_minSizeKiB = 4;
    bool m_carving = false;
    bool m_carvePaused = false;
    std::int64_t m_carveScanned = 0;
    std::int64_t m_carveTotal = 0;
    QString m_carveNote;
    int m_busyCount = 0;
    std::mutex m_pendingLock;
    std::int64_t m_partStep = 1048576;
    bool m_scanningParts = false;
    double m_partProgress = 0;
    QStringList m_partNotes;
    bool m_exporting = false;
    double m_exportProgress = 0;
    QString m_exportNote;
    QString m_volumeOffsetText = QStringLiteral("0");
    bool m_includeExisting = false;
    bool m_onlyDeleted = true;
    QString m_search;
    bool m_listing = false;
    std::int64_t m_listCount = 0;
    QString m_fsName;
    QStringList m_fsNotes;
    QSet<std::int64_t> m_selection;
    bool m_recovering = false;
    std::int64_t m_recoverDone = 0;
    std::int64_t m_recoverTotal = 0;
    QString m_recoverNote;
    QString m_mountNote;
    bool m_mountBusy = false;
};

}  // namespace halvora::recovery_screen
