#pragma once

#include <QColor>

namespace halvora::ui {

// The named colours of the imaging screen. Green, orange and red carry
// meaning (read, being rescued, unreadable; running, slow, stuck) and stay
// the same in light and dark palettes; the secondary colour and the label
// colour follow the application palette.
QColor greenColor();
QColor orangeColor();
QColor redColor();
// The secondary text colour: the palette's text colour at half strength.
QColor secondaryColor();
// The primary text colour.
QColor labelColor();
// The accent of selections, the prominent button and the rate chart.
QColor accentColor();
// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

}  // namespace halvora::ui
