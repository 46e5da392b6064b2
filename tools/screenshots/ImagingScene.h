#pragma once

#include "imaging/RescueStatus.h"
#include "imaging_screen/RescueServices.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>

namespace halvora::imaging_screen {
class RescueViewModel;
}

namespace halvora::screenshots {

// A staged imaging screen: a private folder, a clock the scene moves on,
// and the target the save panel answers with.
struct Scene {
    QTemporaryDir folder;
    QDateTime clock = QDateTime::currentDateTime().addSecs(-120);
    QString target;
};

// The system's services with every question answered without a dialog and
// the clock and target taken from the scene.
imaging_screen::RescueServices sceneServices(Scene& scene);

// A file of `bytes` with a little data every 512 bytes, to image for real.
QString writeSource(const Scene& scene, std::size_t bytes);

// Plays the helper: writes `status` as the job's status file and lets the
// model read it.
void report(imaging_screen::RescueViewModel& model, const imaging::RescueStatus& status);

}  // namespace halvora::screenshots
