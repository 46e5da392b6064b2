#pragma once

#include "analysis/MountedImage.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvora::recovery_screen {

// Holds the machine awake while long work runs: begin takes the hold when
// none is held (a held one keeps its reason), end lets it go.
class AwakeHold {
public:
    virtual ~AwakeHold() = default;
    virtual void begin(const std::string& reason) = 0;
    virtual void end() = 0;
};

// What the open panel is asked to show.
struct ChooseRequest {
    QString message;
    bool folder = false;  // a folder (creating one allowed), else one existing file
};

// The outside world of the recovery view model: panels, clock, the awake
// hold, the volume test and the image tool. systemServices() gives the real
// ones; tests replace any of them.
struct RecoveryServices {
    // The chosen path, or none when cancelled. Modal, main thread.
    std::function<std::optional<QString>(const ChooseRequest&)> choose;
    std::function<QDateTime()> now;
    std::shared_ptr<AwakeHold> awake;
    // The identity of the volume that holds a path; none when unknown.
    std::function<std::optional<std::uint64_t>(const std::string& path)> volumeOf;
    // These two run on worker threads and may take long.
    std::function<analysis::MountAttach(const std::string& imagePath, bool german)> attach;
    std::function<std::optional<std::string>(const analysis::MountedImage&, bool german)> detach;
};

RecoveryServices systemServices();

}  // namespace halvora::recovery_screen
