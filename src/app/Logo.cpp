#include "app/Logo.h"

#include "app/AppResources.h"

#include <QPainter>
#include <QSvgRenderer>

namespace halvora::app {

QPixmap logoPixmap(int logicalSize, qreal devicePixelRatio)
{
    registerAppResources();
    const int pixels = qRound(logicalSize * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/halvora/Logo.svg"));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace halvora::app
