#pragma once

#include <QString>

class QApplication;

namespace halvora::ui {

// Loads Qt's own texts (the file dialogs, the standard buttons) in the
// interface language and switches them whenever the language changes.
// Installed once on the application; English needs no file.
void installQtTranslations(QApplication& app);

// The language whose Qt texts are loaded now: "de" or "en".
QString qtTranslationsLanguage();

}  // namespace halvora::ui
