/*
 * Mixes fixed colours with ones read from the application palette at each call, so a later call
 * sees a changed palette.
 */
#include "ui/ScreenColors.h"

#include <QApplication>
#include <QPalette>

namespace halvora::ui {

QColor greenColor()
{
    return QColor(52, 199, 89);
}
QColor orangeColor()
{
    return QColor(255, 149, 0);
}
QColor redColor()
{
    return QColor(255, 59, 48);
}

QColor labelColor()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QColor secondaryColor()
{
    return withOpacity(labelColor(), 0.55);
}

QColor accentColor()
{
    return QColor(10, 132, 255);
}

// Multiplies, not replaces: alpha 0.5 with opacity 0.55 gives 0.275, while an opaque colour gets
// 0.55.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace halvora::ui
