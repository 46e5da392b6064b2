#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace halvora::test_screen {

// The drive test screen's state. Made with no arguments, it cannot fail and
// starts no work, timer, process or file access: the main window relies on
// that when it builds the screen at start.
//
// The drive list, the drive report and the benchmark status join this model
// together with the diagnostics types they hold, and so does its place in
// the job registry, which only a running benchmark needs.
class TestViewModel : public QObject {
    Q_OBJECT
public:
    explicit TestViewModel(QObject* parent = nullptr);

    const QString& selectedID() const { return m_selectedID; }
    bool loadingSources() const { return m_loadingSources; }
    bool reading() const { return m_reading; }
    const QString& reportDrive() const { return m_reportDrive; }
    const QString& mode() const { return m_mode; }
    int positions() const { return m_positions; }
    int sampleMiB() const { return m_sampleMiB; }
    int fileSizeMiB() const { return m_fileSizeMiB; }
    int seconds() const { return m_seconds; }
    bool randomTests() const { return m_randomTests; }
    const std::optional<QString>& folderURL() const { return m_folderURL; }
    bool running() const { return m_running; }
    const QString& errorText() const { return m_errorText; }

signals:
    void changed();

private:
    QString m_selectedID;
    bool m_loadingSources = false;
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
};

}  // namespace halvora::test_screen
