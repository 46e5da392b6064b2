/*
 * Runs the helper as a separate process and talks to it through files in one work folder: the job
 * and control words go out, the status comes back. A run goes through createWorkFolder, writeJob
 * and launch (or terminalCommand, for a start by hand), then startPolling with readStatus, while
 * sendControl changes the control word. m_process holds the current launcher and is null once that
 * run has ended or been given up.
 */
#include "ui/HelperSession.h"

#include "platform/AdminRoute.h"
#include "platform/WorkDir.h"
#include "ui/AdminRouteTexts.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

namespace halvora::ui {

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a reader polling
    // the path sees the old content or the new, not half of it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

HelperSession::HelperSession(QString mode, JobRegistry& registry, QObject* parent)
    : QObject(parent),
      m_mode(std::move(mode)),
      m_registry(registry)
{}

HelperSession::~HelperSession()
{
    forgetLauncher();
}

platform::Result<QString> HelperSession::createWorkFolder()
{
    auto dir = platform::createWorkDir(platform::temporaryDirectory(), "hlvr-");
    if (!dir)
        return dir.error();
    // Set only on success; until then the path methods return an empty string.
    m_folder = QString::fromStdString(*dir);
    return *m_folder;
}

QString HelperSession::jobPath() const
{
    return m_folder ? *m_folder + QStringLiteral("/job.json") : QString();
}

QString HelperSession::statusPath() const
{
    return m_folder ? *m_folder + QStringLiteral("/status.json") : QString();
}

QString HelperSession::controlPath() const
{
    return m_folder ? *m_folder + QStringLiteral("/control") : QString();
}

std::optional<QString> HelperSession::writeJob(const QByteArray& job)
{
    // Job first, then the control word, both before launch. Writing "run" also replaces a word
    // left by an earlier sendControl in this folder.
    if (auto error = writeFileAtomically(jobPath(), job))
        return error;
    return writeFileAtomically(controlPath(), QByteArrayLiteral("run"));
}

namespace {

int& orphans()
{
    static int count = 0;
    return count;
}

}  // namespace

int HelperSession::runningOrphans()
{
    return orphans();
}

void HelperSession::forgetLauncher()
{
    if (!m_process)
        return;
    // Deleting a running QProcess kills it; the helper must outlive the
    // window. It is left to end on its own and freed then.
    disconnect(m_process, nullptr, this, nullptr);
    if (m_process->state() == QProcess::NotRunning) {
        delete m_process;
    } else {
        ++orphans();
        // The process itself is the context object, so this still fires after the session is gone.
        connect(m_process, &QProcess::finished, m_process, [process = m_process] {
            --orphans();
            process->deleteLater();
        });
    }
    m_process = nullptr;
}

void HelperSession::launch(const QString& executable, std::function<void(const Ended&)> onEnded,
                           std::function<void(const QString&)> onFailedToStart)
{
    forgetLauncher();
    auto route = platform::helperLaunch(executable.toStdString(), m_mode.toStdString(), jobPath().toStdString());
    // No parent: as a child it would be deleted with the session, and that would kill a helper
    // still running.
    auto* process = new QProcess;
    process->setProgram(QString::fromStdString(route.argv.front()));
    QStringList arguments;
    for (std::size_t i = 1; i < route.argv.size(); ++i)
        arguments << QString::fromStdString(route.argv[i]);
    process->setArguments(arguments);
    // Only standard error is kept; it is read when the process ends and handed to onEnded.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const bool throughPrompt = route.throughPrompt;
    connect(process, &QProcess::finished, this,
            [this, process, throughPrompt, onEnded](int exitCode, QProcess::ExitStatus) {
                const QString errors = QString::fromUtf8(process->readAllStandardError());
                process->deleteLater();
                if (m_process != process)
                    return;  // a later run has replaced this one
                // Cleared before the callback, so onEnded may call launch again at once.
                m_process = nullptr;
                onEnded(Ended{exitCode, errors, throughPrompt});
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, throughPrompt, onFailedToStart](QProcess::ProcessError error) {
                // A crash is followed by finished, which reports it; a failed start is not, so it
                // has to be handled here.
                if (error != QProcess::FailedToStart || m_process != process)
                    return;
                m_process = nullptr;
                // The program that did not start is pkexec itself on that route.
                const QString text = throughPrompt ? promptFailureText(platform::PromptFailure::Missing, {}, isGerman())
                                                   : process->errorString();
                process->deleteLater();
                onFailedToStart(text);
            });
    // Set before start(), since a failure can be signalled from inside it and the handler compares
    // against m_process.
    m_process = process;
    process->start();
}

QString HelperSession::terminalCommand(const QString& executable) const
{
    return QString::fromStdString(
        platform::sudoCommand(executable.toStdString(), m_mode.toStdString(), jobPath().toStdString()));
}

void HelperSession::sendControl(const QString& word) const
{
    if (!m_folder)
        return;
    writeFileAtomically(controlPath(), word.toUtf8());
}

std::optional<QByteArray> HelperSession::readStatus() const
{
    if (!m_folder)
        return std::nullopt;
    QFile file(statusPath());
    // Also none while no status has been written yet.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void HelperSession::startPolling(std::function<void()> poll)
{
    stopPolling();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, std::move(poll));
    m_timer->start();
}

void HelperSession::stopPolling()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // Deferred, because poll itself may call this from within the timer's signal.
    m_timer->deleteLater();
    m_timer = nullptr;
}

void HelperSession::enterRegistry(StoppableJob& job)
{
    m_registry.registerJob(job);
}

void HelperSession::leaveRegistry(StoppableJob& job)
{
    m_registry.unregisterJob(job);
}

}  // namespace halvora::ui
