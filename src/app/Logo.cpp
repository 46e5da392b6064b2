#include "app/Logo.h"

#include <QPainter>
#include <QSvgRenderer>

// The resource macro declares a function of the global namespace, so it must
// be expanded outside every namespace.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace halvora::app {

QPixmap logoPixmap(int logicalSize, qreal devicePixelRatio)
{
    static const bool registered = [] {
        initAppResources();
        return true;
    }();
    (void)registered;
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
