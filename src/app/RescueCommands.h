#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace halvora::app {

// The menus of every window: "Halvora" (About, Quit), "Language" with the
// three language rows marked after the shared store, and "Help" with the
// manual. They relabel themselves when the language changes.
class RescueCommands : public QObject {
    Q_OBJECT
public:
    using OpenWindow = std::function<void(const QString& id)>;
    using Quit = std::function<void()>;

    RescueCommands(QMenuBar* bar, OpenWindow openWindow, Quit quit);

    QMenu* languageMenu() const { return m_languageMenu; }
    // The language rows in picker order ("auto", "de", "en").
    const std::vector<QAction*>& languageActions() const { return m_languageActions; }
    QAction* aboutAction() const { return m_about; }
    QAction* manualAction() const { return m_manual; }
    QAction* quitAction() const { return m_quit; }

private:
    void relabel();

    QMenu* m_appMenu;
    QMenu* m_languageMenu;
    QMenu* m_helpMenu;
    QAction* m_about;
    QAction* m_quit;
    QAction* m_manual;
    QActionGroup* m_languageGroup;
    std::vector<QAction*> m_languageActions;
};

}  // namespace halvora::app
