/*
 * Drives the shell's windows to check that the Language menus, the picker in the About window and
 * the translated texts follow one shared setting, and that the manual opens from the About button
 * and from its keys. A choice made in one window ends up in LangStore and must then show in the
 * other open windows without reopening them. The tests therefore change the language in one place
 * and read it back in the others.
 */
#include "ShellFixture.h"

#include "app/AboutView.h"
#include "app/RescueCommands.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace halvora::app {
namespace {

class LanguageSwitch : public test::ShellFixture {
protected:
    // The About window has to be open already, since its central widget is looked up here. Null if
    // that widget is of another class.
    AboutView* about() { return qobject_cast<AboutView*>(shell->aboutWindow()->centralWidget()); }
    // The checked row of a window's Language menu, or "" when none is.
    QString checkedMenuRow(QMainWindow* window)
    {
        // Each row carries its language code as data, so the result does not depend on the
        // language the menu is shown in.
        for (QAction* action : shell->commandsOf(window)->languageActions()) {
            if (action->isChecked())
                return action->data().toString();
        }
        return {};
    }
};

TEST_F(LanguageSwitch, MenuAndAboutPickerMoveTogether)
{
    // Both windows are opened before the switch, so the titles checked below prove that open
    // windows are retitled, not just new ones.
    shell->openWindow(QStringLiteral("about"));
    shell->openWindow(QStringLiteral("help"));
    ASSERT_TRUE(about());
    EXPECT_EQ(about()->languagePicker()->currentTag(), 2);  // "en"

    // Choosing "Deutsch" in the main window's menu.
    shell->commandsOf(shell->mainWindow())->languageActions().at(1)->trigger();
    EXPECT_EQ(ui::LangStore::shared().code(), QStringLiteral("de"));
    // Picker tags follow the order of the labels below: 0 automatic, 1 German, 2 English.
    EXPECT_EQ(about()->languagePicker()->currentTag(), 1);
    EXPECT_EQ(about()->languagePicker()->labels(),
              (QStringList{QStringLiteral("Automatisch"), QStringLiteral("Deutsch"), QStringLiteral("English")}));
    EXPECT_EQ(shell->aboutWindow()->windowTitle(), QStringLiteral("Über Halvora"));
    EXPECT_EQ(shell->helpWindow()->windowTitle(), QStringLiteral("Halvora – Handbuch"));
    EXPECT_EQ(shell->mainWindow()->windowTitle(), QStringLiteral("Halvora"));
    EXPECT_EQ(about()->manualButton()->text(), QStringLiteral("Handbuch und Hilfe"));
    // The menus are read window by window, as one that missed the change would still have its old
    // row checked.
    for (QMainWindow* window : {shell->mainWindow(), shell->aboutWindow(), shell->helpWindow()}) {
        RescueCommands* commands = shell->commandsOf(window);
        EXPECT_EQ(checkedMenuRow(window), QStringLiteral("de"));
        EXPECT_EQ(commands->languageMenu()->title(), QStringLiteral("Sprache"));
        EXPECT_EQ(commands->aboutAction()->text(), QStringLiteral("Über Halvora"));
        EXPECT_EQ(commands->manualAction()->text(), QStringLiteral("Halvora Handbuch"));
        EXPECT_EQ(commands->languageActions().at(0)->text(), QStringLiteral("Automatisch"));
    }

    // Choosing "English" in the About window moves every menu back.
    about()->languagePicker()->segment(2)->click();
    EXPECT_EQ(ui::LangStore::shared().code(), QStringLiteral("en"));
    EXPECT_EQ(checkedMenuRow(shell->mainWindow()), QStringLiteral("en"));
    EXPECT_EQ(checkedMenuRow(shell->helpWindow()), QStringLiteral("en"));
    EXPECT_EQ(shell->aboutWindow()->windowTitle(), QStringLiteral("About Halvora"));

    about()->languagePicker()->segment(0)->click();
    EXPECT_EQ(ui::LangStore::shared().code(), QStringLiteral("auto"));
    EXPECT_EQ(checkedMenuRow(shell->aboutWindow()), QStringLiteral("auto"));
}

TEST_F(LanguageSwitch, AboutShowsTheBuildVersionAndOpensTheManual)
{
    shell->openWindow(QStringLiteral("about"));
    EXPECT_EQ(about()->versionLabel()->text(), appVersionText());
    // The number is written out here, so it has to change together with the app's version.
    EXPECT_TRUE(appVersionText().startsWith(QStringLiteral("1.1.0 (")));
    EXPECT_TRUE(about()->versionLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // There is no manual window yet, so the one found below must come from the click.
    EXPECT_FALSE(shell->helpWindow());
    about()->manualButton()->click();
    ASSERT_TRUE(shell->helpWindow());
    EXPECT_TRUE(shell->helpWindow()->isVisible());
}

// Linux desktops open help with F1: the Help menu shows it, and both keys
// open the manual from the main window.
TEST_F(LanguageSwitch, TheHelpMenuShowsF1AndBothKeysOpenTheManual)
{
    struct Row {
        const char* name;
        QKeySequence keys;
    } rows[] = {
        {"F1", QKeySequence(Qt::Key_F1)},
        {"Ctrl+?", QKeySequence(Qt::CTRL | Qt::Key_Question)},
    };
    QAction* manual = shell->commandsOf(shell->mainWindow())->manualAction();
    EXPECT_EQ(manual->shortcut(), QKeySequence(Qt::Key_F1)) << "the menu shows the first shortcut";
    EXPECT_EQ(manual->shortcut().toString(QKeySequence::NativeText), QStringLiteral("F1"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A manual left open by the row before would let this row pass without its key doing
        // anything.
        if (shell->helpWindow())
            shell->helpWindow()->close();
        QMainWindow* window = shell->mainWindow();
        window->show();
        // Shortcuts work in the active window, and the manual may have become that in the row
        // before.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // keyClick takes key and modifiers apart: Ctrl+? becomes Key_Question with
        // ControlModifier, F1 has no modifier.
        const QKeyCombination key = row.keys[0];
        QTest::keyClick(window, key.key(), key.keyboardModifiers());
        ASSERT_TRUE(shell->helpWindow());
        EXPECT_TRUE(shell->helpWindow()->isVisible());
    }
}

}  // namespace
}  // namespace halvora::app
