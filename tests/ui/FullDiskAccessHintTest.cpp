/*
 * Checks when the access hint shows itself and in which language it speaks. The message text
 * decides whether it is visible, and the message is kept even when the hint stays hidden. Heading
 * and button texts follow the language in the shared LangStore and change in a hint that already
 * exists.
 */
#include "support/qt/TestApp.h"

#include "ui/FullDiskAccessHint.h"
#include "ui/LangStore.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace halvora::ui {
namespace {

TEST(FullDiskAccessHint, AppearsExactlyForItsTriggerTexts)
{
    // Widgets need an application object, so this comes before the hint is built.
    test::testApp();
    struct Row {
        const char* name;
        const char* message;
        bool shown;
    };
    // Upper and lower case count, and a bare "Permission denied" is not enough: it takes the
    // helper's added sentence about root rights.
    const Row rows[] = {
        {"empty", "", false},
        {"system refusal", "open /dev/nvme0n1: Operation not permitted", true},
        {"English permission name", "Halvora needs Full Disk Access.", true},
        {"German permission name", "Vollständiger Festplattenzugriff fehlt.", true},
        {"lower-case permission", "full disk access is missing", false},
        {"lower-case refusal", "operation not permitted", false},
        {"other wording", "Permission denied", false},
        {"helper's refusal hint",
         "Cannot open /dev/sdb: Permission denied – A drive can only be read with root rights, "
         "a file only with your read permission.",
         true},
        {"helper's refusal hint, German",
         "/dev/sdb lässt sich nicht öffnen: Permission denied – Ein Laufwerk lässt "
         "sich nur mit root-Rechten lesen.",
         true},
        {"other error", "Das Abbild ist voll.", false},
    };
    // One hint serves the whole table, so a row with false after a row with true also proves that
    // it hides again.
    FullDiskAccessHint hint;
    for (const Row& row : rows) {
        const QString message = QString::fromUtf8(row.message);
        EXPECT_EQ(needsFullDiskAccessHint(message), row.shown) << row.name;
        hint.setMessage(message);
        EXPECT_EQ(!hint.isHidden(), row.shown) << row.name;
        EXPECT_EQ(hint.message(), message) << row.name;
    }
}

TEST(FullDiskAccessHint, SpeaksTheInterfaceLanguageWhateverTheMessage)
{
    test::testApp();
    FullDiskAccessHint hint;
    hint.setMessage(QStringLiteral("Operation not permitted"));
    LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(hint.heading(), QStringLiteral("So geben Sie den Zugriff frei:"));
    // Two line breaks and none at the end make three lines.
    EXPECT_EQ(hint.steps().count(u'\n'), 2);
    EXPECT_FALSE(hint.steps().endsWith(u'\n'));
    EXPECT_EQ(hint.revealButton()->text(), QStringLiteral("App im Dateimanager zeigen"));
    EXPECT_FALSE(hint.isHidden());
    LangStore::shared().setCode(QStringLiteral("en"));
    EXPECT_EQ(hint.heading(), QStringLiteral("How to grant access:"));
    EXPECT_TRUE(hint.steps().startsWith(QStringLiteral("1. ")));
    EXPECT_EQ(hint.revealButton()->text(), QStringLiteral("Show app in file manager"));
    EXPECT_EQ(hint.settingsButton()->text(), QStringLiteral("Open settings"));
}

}  // namespace
}  // namespace halvora::ui
