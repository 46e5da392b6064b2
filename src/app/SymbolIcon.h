#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace halvora::app {

// The icon for one of our symbol names ("globe", "lock.fill", "book.fill",
// "arrow.clockwise" …): the desktop's icon theme where it has a fitting
// icon, else a standard icon of the widget style, so no button goes bare.
QIcon symbolIcon(const QString& symbol);

// The same icon as a pixmap of `size` points, painted in `tint`.
QPixmap tintedSymbol(const QString& symbol, int size, const QColor& tint, qreal devicePixelRatio = 1.0);

}  // namespace halvora::app
