#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace halvora::ui {

// The interface language the user chose: "auto", "de" or "en", kept in the
// settings under "appLanguage" and read from there once per process. Any
// other stored text behaves like "auto".
//
// code() may be called from any thread (the drive listing and the analysis
// jobs word their results off the main thread); setCode() only on the main
// thread. Views connect to codeChanged() and relabel themselves.
class LangStore : public QObject {
    Q_OBJECT
public:
    // The one store of the process, made on first use (also when that first
    // use comes from two threads at once).
    static LangStore& shared();

    // Reads "appLanguage" from the settings once. Tests make their own store.
    explicit LangStore(QObject* parent = nullptr);

    QString code() const;
    // Always stores and persists the value; announces it only when it differs.
    void setCode(const QString& code);

signals:
    void codeChanged(const QString& code);

private:
    mutable std::mutex m_mutex;
    QString m_code;
};

// True when texts are to be shown in German: "de" yes, "en" no, anything else
// follows the first preferred system language (German when it begins with
// "de", case-sensitive; English when the list is empty).
bool germanFor(const QString& code, const QStringList& preferredLanguages);

// germanFor() with the shared store's code and the system's UI languages.
bool isGerman();

// One row of the language pickers (the Language menu and the About window).
struct LanguageOption {
    QString value;  // "auto", "de", "en"
    QString label;  // "Automatic"/"Automatisch", "Deutsch", "English"
};

// The three rows, in picker order, labelled in the current language.
std::vector<LanguageOption> languageOptions();

}  // namespace halvora::ui
