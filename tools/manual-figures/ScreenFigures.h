#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace halvora::manual_figures {

// The manual's six screen figures ("main", "source", "rate", "blockmap",
// "test", "recover"), grabbed offscreen from the application's own screens
// in the language in force, at twice their display size. The imaging screen
// runs through its real view model, fed a staged run over an example drive
// list; its rate chart and block map come from a real helper run over the
// fault simulator where FUSE is at hand. The recovery screen shows a real
// carve of a sample card image; the test screen shows what it shows today.
QImage grabScreenFigure(const QString& id);

QStringList screenFigureIds();

}  // namespace halvora::manual_figures
