#pragma once

#include <QDir>
#include <QString>

class QWidget;

namespace halvora::screenshots {

// Grabs `widget` once it has drawn and saves it as <dir>/<name>.png; prints
// the path, or complains on standard error and gives false.
bool saveShot(QWidget* widget, const QDir& dir, const QString& name);

// The imaging screen before a run, during one (paused, with a partly filled
// block map and a rate curve) and after a real run of the helper over a
// file, to imaging-before-<lang>.png, imaging-during-<lang>.png and
// imaging-after-<lang>.png.
bool shootImagingScreen(const QDir& dir, const QString& lang);

}  // namespace halvora::screenshots
