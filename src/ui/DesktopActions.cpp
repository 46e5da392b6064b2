/*
 * Hands requests to the desktop: showing a file, opening a folder, opening the privacy settings.
 * Revealing a file tries the D-Bus file manager service first and falls back to opening the
 * folder, either at once when there is no session bus or later when the call comes back with an
 * error.
 */
#include "ui/DesktopActions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace halvora::ui {

namespace {

void openFolderOf(const QString& path, const std::function<void()>& failed)
{
    // For /data/disk.img this opens /data; failed may be empty, so it is tested before the call.
    if (!openInFileManager(QFileInfo(path).absolutePath()) && failed)
        failed();
}

// GNOME's settings have a privacy page; other desktops offer none that
// covers device access.
QString privacySettingsProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
}

}  // namespace

void revealInFileManager(const QString& path, std::function<void()> failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Here failed can run before this function returns.
        openFolderOf(path, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The application owns the watcher, so the fallback still works after the window that asked
    // has closed; the handler frees it once answered.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, failed = std::move(failed)](QDBusPendingCallWatcher* done) {
                         if (QDBusPendingReply<> reply = *done; reply.isError())
                             openFolderOf(path, failed);
                         done->deleteLater();
                     });
}

bool openInFileManager(const QString& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool havePrivacySettings()
{
    return !privacySettingsProgram().isEmpty();
}

void openPrivacySettings()
{
    const QString program = privacySettingsProgram();
    // Started detached, the settings program keeps running when this one exits.
    if (!program.isEmpty())
        QProcess::startDetached(program, {QStringLiteral("privacy")});
}

}  // namespace halvora::ui
