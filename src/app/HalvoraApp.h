#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QSessionManager;

#include <QMainWindow>

namespace halvora::ui {
class JobRegistry;
}  // namespace halvora::ui

namespace halvora::app {

class AppDelegate;
class RescueCommands;

// Runs the window application until it quits; returns the exit status.
int runApplication(int argc, char** argv);

// The window application: the main window, the About window ("about") and
// the manual window ("help"), each with the menus, and the one way out,
// through the quit guard, whether the user quits from the menu, presses
// Ctrl+Q or closes the last window.
class HalvoraApp : public QObject {
    Q_OBJECT
public:
    explicit HalvoraApp(ui::JobRegistry& registry, QObject* parent = nullptr);
    ~HalvoraApp() override;

    // Opens the main window (with its splash).
    void start();
    // Shows the single window "about" or "help", raising it when it is open.
    void openWindow(const QString& id);
    // Asks the quit guard and ends the application when it agrees.
    void requestQuit();

    QMainWindow* mainWindow() const { return m_main; }
    QMainWindow* aboutWindow() const { return m_about; }
    QMainWindow* helpWindow() const { return m_help; }
    RescueCommands* commandsOf(QMainWindow* window) const;
    AppDelegate& delegate() const { return *m_delegate; }

    // What ending the application means; tests replace it.
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow* makeWindow(QWidget* content, QSize defaultSize);
    bool onWindowClose(QMainWindow* window);
    void onLogout(QSessionManager& manager);
    void finishQuit();
    void relabel();

    AppDelegate* m_delegate;
    std::function<void()> m_terminate;
    bool m_terminating = false;
    QPointer<QMainWindow> m_main;
    QPointer<QMainWindow> m_about;
    QPointer<QMainWindow> m_help;
};

}  // namespace halvora::app
