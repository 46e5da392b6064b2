/*
 * Decides whether a quit request goes through at once, is refused or waits for running jobs.
 * applicationShouldTerminate() takes a snapshot of the running jobs, asks once through m_ask,
 * requests the stops and starts m_timer; quitWaitTick() then polls the registry and emits
 * terminateLater() when the wait is over. The active timer is itself the waiting state, so no
 * separate flag has to be kept in step with it.
 */
#include "app/AppDelegate.h"

#include "ui/JobRegistry.h"
#include "ui/LangStore.h"
#include "ui/StoppableJob.h"
#include "ui/WindowRules.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace halvora::app {

AppDelegate::AppDelegate(ui::JobRegistry& registry, QObject* parent)
    : QObject(parent),
      m_registry(registry),
      m_ask(&AppDelegate::askWithMessageBox),
      m_now(&Clock::now)
{
    m_timer.setInterval(kTick);
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // Returning here keeps the first deadline: a repeated request neither extends the wait nor
    // sends a second stop.
    if (waiting())
        return TerminateReply::Later;
    const std::vector<ui::StoppableJob*> jobs = m_registry.runningJobs();
    if (jobs.empty())
        return TerminateReply::Now;

    QStringList titles;
    for (ui::StoppableJob* job : jobs)
        titles << job->jobTitle();
    const bool de = ui::isGerman();
    const QString message =
        de ? QStringLiteral("Es läuft noch ein Vorgang.") : QStringLiteral("A job is still running.");
    const QString informative =
        de ? QStringLiteral(
                 "Läuft: %1. Beim Beenden wird der Vorgang sauber gestoppt und der Stand im Mapfile "
                 "gesichert. Du kannst später fortsetzen.")
                 .arg(titles.join(QStringLiteral(", ")))
           : QStringLiteral(
                 "Running: %1. Quitting stops the job cleanly and saves its progress in the mapfile. You "
                 "can resume later.")
                 .arg(titles.join(QStringLiteral(", ")));
    if (!m_ask(message, informative))
        return TerminateReply::Cancel;

    // Only the jobs asked about are stopped, each once.
    for (ui::StoppableJob* job : jobs)
        job->requestStop();
    // Counted from the stop requests, so time the user spends on the question does not shorten the
    // wait.
    const Clock::time_point deadline = m_now() + kLongestWait;
    // The lambda of an earlier wait still holds its old deadline; left connected to the same
    // timer, it could end the new wait at the first tick.
    disconnect(m_tickConnection);
    m_tickConnection = connect(&m_timer, &QTimer::timeout, this, [this, deadline] { quitWaitTick(deadline); });
    m_timer.start();
    return TerminateReply::Later;
}

void AppDelegate::quitWaitTick(Clock::time_point deadline)
{
    // The registry is read anew on each tick, so a job that started during the wait counts too. A
    // job that never ends is given up at the first tick past the deadline.
    if (!m_registry.runningJobs().empty() && m_now() <= deadline)
        return;
    m_timer.stop();
    emit terminateLater();
}

bool AppDelegate::askWithMessageBox(const QString& message, const QString& informative)
{
    const bool de = ui::isGerman();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Halvora"), message, QMessageBox::NoButton,
                    QApplication::activeWindow());
    ui::dressAlert(box, QMessageBox::Warning);
    box.setInformativeText(informative);
    QPushButton* keep = box.addButton(de ? QStringLiteral("Weiterlaufen lassen") : QStringLiteral("Keep running"),
                                      QMessageBox::RejectRole);
    QPushButton* stop = box.addButton(de ? QStringLiteral("Stoppen und beenden") : QStringLiteral("Stop and quit"),
                                      QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    // Escape counts as a click on "Keep running", so only the stop button itself makes the
    // function return true.
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == stop;
}

}  // namespace halvora::app
