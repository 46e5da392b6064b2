/*
 * Sets up the application, keeps its windows and routes quitting through the quit guard. A menu
 * quit arrives in requestQuit(), a window close in eventFilter() and onWindowClose(), a session
 * end in onLogout(); an end agreed by the first two, at once or after the wait, runs through
 * finishQuit(). From then on m_terminating lets further closes pass unasked. Windows delete
 * themselves on close and their QPointer members turn null, which tells openWindow() to build a
 * new one.
 */
#include "app/HalvoraApp.h"

#include "app/AboutView.h"
#include "app/AppDelegate.h"
#include "app/MainView.h"
#include "app/RescueCommands.h"
#include "manual/HelpView.h"
#include "ui/Brand.h"
#include "ui/JobRegistry.h"
#include "ui/LangStore.h"
#include "ui/Logo.h"
#include "ui/QtTranslations.h"
#include "ui/WindowRules.h"

#include "InstallPaths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QSessionManager>

namespace halvora::app {

int runApplication(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Halvora"));
    application.setOrganizationName(QStringLiteral("Halvora"));
    application.setWindowIcon(QIcon(ui::logoPixmap(256)));
    // Lets the desktop match the windows with the installed menu entry and
    // its themed icon.
    application.setDesktopFileName(QString::fromLatin1(halvora::kAppId));
    // The quit guard decides when the last window closing ends the process.
    application.setQuitOnLastWindowClosed(false);
    // Declared after the QApplication, so it is destroyed first and its windows go while the
    // application object still exists.
    HalvoraApp app(ui::JobRegistry::shared());
    app.start();
    return application.exec();
}

HalvoraApp::HalvoraApp(ui::JobRegistry& registry, QObject* parent)
    : QObject(parent),
      m_delegate(new AppDelegate(registry, this)),
      m_terminate([] { QCoreApplication::quit(); })
{
    connect(m_delegate, &AppDelegate::terminateLater, this, &HalvoraApp::finishQuit);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &HalvoraApp::relabel);
    // Both casts give null when the running application is of a lesser kind, and the steps that
    // need it are then skipped.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, &HalvoraApp::onLogout);
    if (auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ui::installWheelGuard(*widgets);
        ui::installQtTranslations(*widgets);
    }
}

// A logout asks the same question. "Keep running" holds the logout back;
// after "Stop and quit" the session goes on while the jobs stop.
void HalvoraApp::onLogout(QSessionManager& manager)
{
    // Once the end is under way the question has been answered, and without permission to interact
    // no dialog may be shown; in both cases the logout simply proceeds.
    if (m_terminating || !manager.allowsInteraction())
        return;
    const AppDelegate::TerminateReply reply = m_delegate->applicationShouldTerminate();
    if (reply == AppDelegate::TerminateReply::Cancel)
        manager.cancel();
    // Ends the interaction phase that allowsInteraction() opened, whatever the answer was, so that
    // other programs in the session get their turn.
    manager.release();
}

HalvoraApp::~HalvoraApp()
{
    m_terminating = true;
    // The windows have no parent, so those still open must be deleted here; a closed one reads as
    // null, and deleting null does nothing.
    for (QMainWindow* window : {m_help.data(), m_about.data(), m_main.data()})
        delete window;
}

void HalvoraApp::start()
{
    if (!m_main)
        m_main = makeWindow(new MainView, QSize(1180, 760));
    // Has to follow the creation, since relabel() skips windows that do not exist yet.
    relabel();
    m_main->show();
}

void HalvoraApp::openWindow(const QString& id)
{
    // Taken before the window is built, because the pointer is set afterwards. Only a new window
    // is centred; one already open keeps the place the user gave it.
    const bool fresh = id == QLatin1String("about") ? !m_about : id == QLatin1String("help") ? !m_help : false;
    if (id == QLatin1String("about") && !m_about) {
        auto* content = new AboutView([this](const QString& next) { openWindow(next); }, ui::brandColor());
        content->setMinimumSize(480, 520);
        m_about = makeWindow(content, QSize(540, 760));
    } else if (id == QLatin1String("help") && !m_help) {
        auto* content = new manual::HelpView(ui::brandColor());
        content->setMinimumSize(1020, 600);
        m_help = makeWindow(content, QSize(1100, 780));
    }
    QMainWindow* window = id == QLatin1String("about")  ? m_about.data()
                          : id == QLatin1String("help") ? m_help.data()
                                                        : nullptr;
    // An id other than "about" and "help" ends here without effect.
    if (!window)
        return;
    relabel();
    if (fresh)
        ui::centreOnParent(window, m_main);
    window->show();
    window->raise();
    window->activateWindow();
}

QMainWindow* HalvoraApp::makeWindow(QWidget* content, QSize defaultSize)
{
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setCentralWidget(content);
    // The minimum size hint covers the content only once the central widget is set, so the resize
    // must come after it.
    window->resize(ui::initialWindowSize(defaultSize, window->minimumSizeHint(), window));
    // Not stored here: commandsOf() finds it again as a child of the menu bar.
    new RescueCommands(
        window->menuBar(), [this](const QString& id) { openWindow(id); }, [this] { requestQuit(); });
    window->installEventFilter(this);
    return window;
}

RescueCommands* HalvoraApp::commandsOf(QMainWindow* window) const
{
    return window ? window->menuBar()->findChild<RescueCommands*>() : nullptr;
}

void HalvoraApp::relabel()
{
    const bool de = ui::isGerman();
    if (m_main)
        m_main->setWindowTitle(QStringLiteral("Halvora"));
    if (m_about)
        m_about->setWindowTitle(de ? QStringLiteral("Über Halvora") : QStringLiteral("About Halvora"));
    if (m_help)
        m_help->setWindowTitle(de ? QStringLiteral("Halvora – Handbuch") : QStringLiteral("Halvora – Manual"));
}

void HalvoraApp::requestQuit()
{
    if (m_terminating)
        return;
    // Later needs nothing more here, as terminateLater() leads to finishQuit() when the wait is
    // over; Cancel leaves everything running.
    if (m_delegate->applicationShouldTerminate() == AppDelegate::TerminateReply::Now)
        finishQuit();
}

bool HalvoraApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && !m_terminating) {
        if (auto* window = qobject_cast<QMainWindow*>(watched); window && !onWindowClose(window)) {
            // Both steps are needed: returning true keeps the event from the window, and ignoring
            // it tells Qt that the close was refused, so the window is neither hidden nor deleted.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// False keeps the window open. Closing one of several windows just closes
// it (the main window takes its screens and their view models with it); the
// last one goes only with the quit guard's consent.
bool HalvoraApp::onWindowClose(QMainWindow* window)
{
    for (QMainWindow* other : {m_main.data(), m_about.data(), m_help.data()}) {
        // Only visible windows count. With the main and About windows open, closing the main
        // window passes here; closing About after that finds no other and goes on to the quit
        // guard.
        if (other && other != window && other->isVisible())
            return true;
    }
    if (!AppDelegate::applicationShouldTerminateAfterLastWindowClosed())
        return true;
    switch (m_delegate->applicationShouldTerminate()) {
    case AppDelegate::TerminateReply::Now:
        finishQuit();
        return true;
    case AppDelegate::TerminateReply::Cancel:
    case AppDelegate::TerminateReply::Later:
        // On Later the window stays up while the jobs stop, and the deferred answer ends the
        // application.
        return false;
    }
    return false;
}

void HalvoraApp::finishQuit()
{
    // Set before m_terminate() runs, since quitting can send close events to the open windows, and
    // these would otherwise start the question again.
    m_terminating = true;
    m_terminate();
}

}  // namespace halvora::app
