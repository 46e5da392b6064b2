/*
 * Checks how the interface language is chosen, stored and announced. germanFor() decides from a
 * code and the system's languages; a LangStore loads its code from QSettings when it is built,
 * writes a choice back and signals real changes. The tests share one settings entry, and some also
 * the shared store, so those that depend on a certain state set it first.
 */
#include "ui/LangStore.h"

#include "support/qt/TestApp.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace halvora::ui {
namespace {

TEST(LangStore, GermanForCodeAndSystemLanguages)
{
    struct Row {
        const char* name;
        const char* code;
        QStringList languages;
        bool german;
    };
    // Only the codes de and en decide by themselves. With the others the first system language
    // counts: en-GB ahead of de-DE gives false, although German is in the list.
    const Row rows[] = {
        {"auto, Austrian German first", "auto", {"de-AT", "en-US"}, true},
        {"auto, plain de", "auto", {"de"}, true},
        {"auto, British English first", "auto", {"en-GB", "de-DE"}, false},
        {"auto, French first", "auto", {"fr-FR"}, false},
        {"auto, empty list", "auto", {}, false},
        {"auto is case-sensitive", "auto", {"DE-de"}, false},
        {"en on a German system", "en", {"de-DE"}, false},
        {"de on an English system", "de", {"en-US"}, true},
        {"unknown code behaves like auto", "fr", {"de-CH"}, true},
        {"unknown code, English system", "fr", {"en"}, false},
        {"empty code behaves like auto", "", {"de"}, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(germanFor(QString::fromUtf8(row.code), row.languages), row.german) << row.name;
}

TEST(LangStore, WritesPersistAndOnlyChangesAreAnnounced)
{
    test::testApp();
    QSettings settings(QStringLiteral("Halvora"), QStringLiteral("Halvora"));
    // Must come before the store is built, since a store reads the entry at that point.
    settings.remove(QStringLiteral("appLanguage"));
    LangStore store;
    EXPECT_EQ(store.code(), QStringLiteral("auto"));

    QSignalSpy spy(&store, &LangStore::codeChanged);
    store.setCode(QStringLiteral("de"));
    EXPECT_EQ(spy.count(), 1);
    // A separate QSettings object shows what was written, not what the store remembers.
    EXPECT_EQ(QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).value("appLanguage").toString(),
              QStringLiteral("de"));

    // Choosing the row that is already chosen writes again but announces nothing.
    QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).setValue("appLanguage", "en");
    // The entry now says en while the store still holds de; the write must happen although the
    // store sees no change.
    store.setCode(QStringLiteral("de"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).value("appLanguage").toString(),
              QStringLiteral("de"));

    // A new store (the next start) reads the stored choice; a write from
    // outside does not move a store that already exists.
    LangStore next;
    EXPECT_EQ(next.code(), QStringLiteral("de"));
    QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora")).setValue("appLanguage", "en");
    EXPECT_EQ(next.code(), QStringLiteral("de"));
}

TEST(LangStore, ReadersOnOtherThreadsSeeWholeValues)
{
    test::testApp();
    LangStore store;
    // Atomic, as is the counter below, because several threads touch them at once.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const QString code = store.code();
                if (code != QLatin1String("de") && code != QLatin1String("en") && code != QLatin1String("auto"))
                    ++torn;
            }
        });
    }
    // Even steps set en and odd ones de, so from the second call on each one changes the value
    // while the readers copy it.
    for (int i = 0; i < 300; ++i)
        store.setCode(i % 2 ? QStringLiteral("de") : QStringLiteral("en"));
    // Has to come before join(), or the readers would loop forever.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(LangStore, OptionRowsFollowTheLanguage)
{
    test::testApp();
    LangStore::shared().setCode(QStringLiteral("de"));
    auto rows = languageOptions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value, QStringLiteral("auto"));
    EXPECT_EQ(rows[0].label, QStringLiteral("Automatisch"));
    EXPECT_EQ(rows[1].value, QStringLiteral("de"));
    EXPECT_EQ(rows[2].value, QStringLiteral("en"));
    LangStore::shared().setCode(QStringLiteral("en"));
    EXPECT_EQ(languageOptions()[0].label, QStringLiteral("Automatic"));
    // Even in the English interface this row keeps German's own name.
    EXPECT_EQ(languageOptions()[1].label, QStringLiteral("Deutsch"));
    EXPECT_EQ(languageOptions()[2].label, QStringLiteral("English"));
}

}  // namespace
}  // namespace halvora::ui
