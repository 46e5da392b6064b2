#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QProcess;
class QTimer;

namespace halvora::ui {

class JobRegistry;
class StoppableJob;

// The window's side of one root helper run, whatever its mode ("--helper",
// "--bench"): the private work folder with the job and control files, the
// start through the administrator route (or the command for a terminal),
// the status file read once a second, the control words and the job's entry
// in the quit guard's registry. The mode's model decodes the job and the
// status; the session only moves bytes. Main thread only.
class HelperSession : public QObject {
    Q_OBJECT
public:
    // How the launcher ended: its exit status and what it wrote on standard
    // error; `throughPrompt` when pkexec asked for the password.
    struct Ended {
        int exitCode = 0;
        QString errors;
        bool throughPrompt = false;
    };

    HelperSession(QString mode, JobRegistry& registry, QObject* parent = nullptr);
    // Never kills a launcher still running: the helper must outlive the
    // window (it stops itself once the window process is gone).
    ~HelperSession() override;

    // A fresh private work folder "hlvr-<UUID>" in the user's temporary
    // folder; the previous run's folder is forgotten (never reused).
    platform::Result<QString> createWorkFolder();
    // Takes a private work folder made elsewhere (the benchmark makes its
    // own "hlvb-<UUID>"), in place of createWorkFolder().
    void adoptWorkFolder(const QString& folder) { m_folder = folder; }
    const std::optional<QString>& workFolder() const { return m_folder; }
    QString jobPath() const;
    QString statusPath() const;
    QString controlPath() const;
    // Writes the job file and the control word "run", each whole or not at
    // all; the error text of the first failure.
    std::optional<QString> writeJob(const QByteArray& job);

    // Starts `executable <mode> <job>` with administrator rights (pkexec,
    // or directly as root). Forgets an earlier launcher: its end is no
    // longer reported. `onEnded` or `onFailedToStart` follows once, on the
    // main thread; the latter with the system's words, or, when pkexec is
    // missing, what to do instead in the window's language.
    void launch(const QString& executable, std::function<void(const Ended&)> onEnded,
                std::function<void(const QString&)> onFailedToStart);
    // True while a launcher of this session runs.
    bool launcherRunning() const { return m_process != nullptr; }
    // Forgets the launcher of an earlier run without stopping it.
    void forgetLauncher();
    // Launchers left running by sessions that ended or moved on, over the
    // process: each is freed once it has ended (for tests that wait).
    static int runningOrphans();
    // The command a user pastes into a terminal for the same run.
    QString terminalCommand(const QString& executable) const;

    // Writes a control word ("pause", "resume", "run", "stop") atomically.
    void sendControl(const QString& word) const;
    // The status file's bytes, or none when it cannot be read yet.
    std::optional<QByteArray> readStatus() const;
    // Calls `poll` once a second until stopPolling().
    void startPolling(std::function<void()> poll);
    void stopPolling();

    // The quit guard asks `job` to stop while it is registered.
    void enterRegistry(StoppableJob& job);
    void leaveRegistry(StoppableJob& job);

private:
    QString m_mode;
    JobRegistry& m_registry;
    std::optional<QString> m_folder;
    QProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
};

// Writes the whole file or nothing: a reader never sees half of it. The
// error text of a failure.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace halvora::ui
