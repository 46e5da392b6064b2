#include "ui/LangStore.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QThread>

namespace halvora::ui {

namespace {

constexpr const char* kKey = "appLanguage";

QSettings appSettings()
{
    return QSettings(QStringLiteral("Halvora"), QStringLiteral("Halvora"));
}

}  // namespace

LangStore& LangStore::shared()
{
    // Never destroyed: background threads may still ask for the language while
    // the process winds down.
    static LangStore* store = [] {
        auto* made = new LangStore;
        // A first use from a worker thread must not tie the store to a thread
        // that ends; its signals belong to the main thread's views.
        if (auto* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        return made;
    }();
    return *store;
}

LangStore::LangStore(QObject* parent) : QObject(parent)
{
    m_code = appSettings().value(kKey, QStringLiteral("auto")).toString();
}

QString LangStore::code() const
{
    std::lock_guard lock(m_mutex);
    return m_code;
}

void LangStore::setCode(const QString& code)
{
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        changed = m_code != code;
        m_code = code;
    }
    appSettings().setValue(kKey, code);
    if (changed)
        emit codeChanged(code);
}

bool germanFor(const QString& code, const QStringList& preferredLanguages)
{
    if (code == QLatin1String("de"))
        return true;
    if (code == QLatin1String("en"))
        return false;
    return !preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(QLatin1String("de"));
}

bool isGerman()
{
    return germanFor(LangStore::shared().code(), QLocale::system().uiLanguages());
}

std::vector<LanguageOption> languageOptions()
{
    const bool de = isGerman();
    return {
        {QStringLiteral("auto"), de ? QStringLiteral("Automatisch") : QStringLiteral("Automatic")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("en"), QStringLiteral("English")},
    };
}

}  // namespace halvora::ui
