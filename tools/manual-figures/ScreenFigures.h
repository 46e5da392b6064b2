#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace halvora::manual_figures {

// The manual's six screen figures ("main", "source", "rate", "blockmap",
// "test", "recover"), grabbed offscreen from the application's own screens
// in the language in force, at twice their display size. The imaging screen
// runs through its real view model, fed a staged run over an example drive
// list; the test and recovery screens show what they show today.
QImage grabScreenFigure(const QString& id);

QStringList screenFigureIds();

}  // namespace halvora::manual_figures
