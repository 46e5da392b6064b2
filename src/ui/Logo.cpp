/*
 * Renders the SVG at the screen's physical pixel size, then marks the pixmap with the ratio: 64
 * points at 1.5 give 96 pixels.
 */
#include "ui/Logo.h"

#include "ui/UiResources.h"

#include <QPainter>
#include <QSvgRenderer>

namespace halvora::ui {

QPixmap logoPixmap(int logicalSize, qreal devicePixelRatio)
{
    registerUiResources();
    const int pixels = qRound(logicalSize * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/halvora/Logo.svg"));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    // Set only after painting: an earlier ratio would scale the painter's coordinates too, and the
    // artwork would overshoot the pixmap.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace halvora::ui
