#pragma once

#include "ui/JobRegistry.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace halvora::imaging_screen {

// What a save or open panel is asked to show.
struct PanelRequest {
    QString title;
    QString message;
    QString startFolder;   // empty: the panel's own choice
    QString proposedName;  // save panel only
};

// The outside world of the imaging view model: dialogs, clipboard, clock and
// the system tools. systemServices() gives the real ones; tests replace any
// of them.
struct RescueServices {
    // A modal alert; the index of the pressed button in `buttons`.
    std::function<int(const QString& message, const QString& informative, const QStringList& buttons)> runAlert;
    // The chosen path, or none when cancelled.
    std::function<std::optional<QString>(const PanelRequest&)> savePanel;
    std::function<std::optional<QString>(const PanelRequest&)> openPanel;
    std::function<void(const QString&)> setClipboard;
    std::function<QDateTime()> now;
    // These three run on worker threads.
    std::function<std::optional<std::string>()> listDisks;  // lsblk's JSON answer; none: not startable
    std::function<std::string(const std::string& wholeId, bool german)> unmountDisk;
    std::function<std::string(std::int32_t pid)> processState;
    // "pid command" lines of all processes; none: ps not startable.
    std::function<std::optional<std::string>()> processList;
    // The program the helper runs from (this very executable).
    std::function<QString()> executablePath;
    // Where a running job tells the quit guard about itself; a test hands
    // in a registry of its own.
    ui::JobRegistry* jobRegistry = &ui::JobRegistry::shared();
};

RescueServices systemServices();

}  // namespace halvora::imaging_screen
