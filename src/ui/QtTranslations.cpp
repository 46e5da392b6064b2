/*
 * Keeps at most one Qt translator installed and swaps it when the interface language changes.
 * Installing loads the current language at once, then repeats the same step on each codeChanged
 * signal. The translator and its language sit in one process-wide state that the query reads.
 */
#include "ui/QtTranslations.h"

#include "ui/LangStore.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace halvora::ui {

namespace {

struct Loaded {
    QTranslator* translator = nullptr;
    QString language = QStringLiteral("en");
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

void follow(QApplication& app)
{
    const QString language = isGerman() ? QStringLiteral("de") : QStringLiteral("en");
    Loaded& state = loaded();
    if (state.translator && state.language == language)
        return;
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator);
        delete state.translator;
        state.translator = nullptr;
    }
    // Recorded even if loading fails below; the translator then stays null, so the next change
    // signal tries again and the query answers "en".
    state.language = language;
    if (language == QLatin1String("en"))
        return;
    auto* translator = new QTranslator(&app);
    // Debian ships these in qt6-translations-l10n; without it Qt's texts stay English.
    if (translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        state.translator = translator;
    } else {
        delete translator;
    }
}

}  // namespace

void installQtTranslations(QApplication& app)
{
    static QApplication* installedOn = nullptr;
    if (installedOn == &app)
        return;
    installedOn = &app;
    // An earlier application owned the old translator as its child, so the pointer is dropped
    // here, not deleted.
    loaded() = Loaded{};
    follow(app);
    // With the application as context object, the connection ends when it is destroyed, before the
    // captured reference could dangle.
    QObject::connect(&LangStore::shared(), &LangStore::codeChanged, &app, [&app] { follow(app); });
}

QString qtTranslationsLanguage()
{
    return loaded().translator ? loaded().language : QStringLiteral("en");
}

}  // namespace halvora::ui
