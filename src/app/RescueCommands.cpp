/*
 * Builds three menus on the given menu bar and keeps their texts in step with the language. The
 * About, Quit and manual actions start without text; the constructor ends with a relabel that
 * fills them in, and the shared store's change signal runs it again. A language row only writes
 * its value to the store, and the signal then brings back the texts and the mark.
 */
#include "app/RescueCommands.h"

#include "ui/LangStore.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace halvora::app {

// The bar is the parent and so deletes this object. The menus appear in the order the members are
// declared, because that is the order these initialisers run in.
RescueCommands::RescueCommands(QMenuBar* bar, OpenWindow openWindow, Quit quit)
    : QObject(bar),
      m_appMenu(bar->addMenu(QStringLiteral("Halvora"))),
      m_languageMenu(bar->addMenu(QString())),
      m_helpMenu(bar->addMenu(QString())),
      m_languageGroup(new QActionGroup(this))
{
    m_about = m_appMenu->addAction(QString(), this, [openWindow] { openWindow(QStringLiteral("about")); });
    m_appMenu->addSeparator();
    m_quit = m_appMenu->addAction(QString(), this, [quit] { quit(); });
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setShortcutContext(Qt::WindowShortcut);

    m_manual = m_helpMenu->addAction(QString(), this, [openWindow] { openWindow(QStringLiteral("help")); });
    // The menu shows the first: F1 is the desktop's help key; Ctrl+? stays for hands that know it.
    m_manual->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)});

    m_languageGroup->setExclusive(true);
    for (const ui::LanguageOption& option : ui::languageOptions()) {
        QAction* action = m_languageMenu->addAction(option.label);
        action->setCheckable(true);
        action->setData(option.value);
        m_languageGroup->addAction(action);
        m_languageActions.push_back(action);
        // The value is captured by copy, because `option` is gone once the loop moves on.
        connect(action, &QAction::triggered, this, [value = option.value] { ui::LangStore::shared().setCode(value); });
    }
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &RescueCommands::relabel);
    relabel();
}

void RescueCommands::relabel()
{
    const bool de = ui::isGerman();
    m_about->setText(de ? QStringLiteral("Über Halvora") : QStringLiteral("About Halvora"));
    m_quit->setText(de ? QStringLiteral("Halvora beenden") : QStringLiteral("Quit Halvora"));
    m_helpMenu->setTitle(de ? QStringLiteral("Hilfe") : QStringLiteral("Help"));
    m_manual->setText(de ? QStringLiteral("Halvora Handbuch") : QStringLiteral("Halvora Manual"));
    m_languageMenu->setTitle(de ? QStringLiteral("Sprache") : QStringLiteral("Language"));
    const QString code = ui::LangStore::shared().code();
    const auto options = ui::languageOptions();
    // Rows and options are matched by index, so the list must keep the length and order it had in
    // the constructor.
    for (std::size_t i = 0; i < options.size(); ++i) {
        m_languageActions[i]->setText(options[i].label);
        // setChecked does not emit triggered, so marking a row here does not write to the store
        // again.
        m_languageActions[i]->setChecked(options[i].value == code);
    }
}

}  // namespace halvora::app
