#pragma once

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace halvora::test {

// The one QApplication of a GUI test executable, with the settings kept in a
// private folder so no test reads or writes the user's real settings.
inline QApplication& testApp()
{
    static QTemporaryDir settingsDir;
    static QApplication* app = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace halvora::test
