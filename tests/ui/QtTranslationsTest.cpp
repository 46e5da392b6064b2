/*
 * Checks that Qt's own button texts follow the language in the shared LangStore, both in an open
 * file dialog and in a new one.
 */
#include "ui/LangStore.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace halvora::ui {
namespace {

QStringList buttonTexts(const QFileDialog& dialog)
{
    QStringList texts;
    // The ampersand marks the keyboard shortcut and is taken out, so "&Cancel" is compared as
    // "Cancel".
    for (auto* box : dialog.findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
            texts << button->text().remove(QLatin1Char('&'));
    return texts;
}

TEST(QtTranslations, FileDialogsSpeakTheWindowsLanguageAndSwitchWithIt)
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
        GTEST_SKIP() << "Qt's German texts are missing (Debian package qt6-translations-l10n)";
    LangStore::shared().setCode(QStringLiteral("de"));
    // Needs an existing qApp, and picks up the language set before it.
    installQtTranslations(*qApp);
    EXPECT_EQ(qtTranslationsLanguage(), "de");
    QFileDialog dialog(nullptr, QStringLiteral("Abbild speichern"));
    // A native dialog would have no QDialogButtonBox to search.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Save mode is what gives the Speichern button; a dialog that opens files has another word
    // there.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_TRUE(buttonTexts(dialog).contains(QStringLiteral("Abbrechen")))
        << buttonTexts(dialog).join(',').toStdString();
    EXPECT_TRUE(buttonTexts(dialog).contains(QStringLiteral("Speichern")))
        << buttonTexts(dialog).join(',').toStdString();

    LangStore::shared().setCode(QStringLiteral("en"));
    EXPECT_EQ(qtTranslationsLanguage(), "en");
    // An open dialog follows at once, a new one starts in English.
    QCoreApplication::processEvents();
    // Widgets hear of a new translator through events, which is why they are processed before this
    // check.
    EXPECT_TRUE(buttonTexts(dialog).contains(QStringLiteral("Cancel"))) << buttonTexts(dialog).join(',').toStdString();
    QFileDialog fresh;
    fresh.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_TRUE(buttonTexts(fresh).contains(QStringLiteral("Cancel"))) << buttonTexts(fresh).join(',').toStdString();
    EXPECT_FALSE(buttonTexts(fresh).contains(QStringLiteral("Abbrechen")));
}

}  // namespace
}  // namespace halvora::ui
