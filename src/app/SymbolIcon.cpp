/*
 * Turns symbol names into icons or tinted pixmaps. Icons come from the desktop theme where the
 * table has a name for the symbol, with the bundled SVG as fallback; tinted pixmaps use the
 * bundled SVG alone.
 */
#include "app/SymbolIcon.h"

#include "app/AppResources.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace halvora::app {

namespace {

QString bundledPath(const QString& symbol)
{
    // The resources must be registered before a caller opens the path returned here.
    registerAppResources();
    return QStringLiteral(":/halvora/symbols/%1.svg").arg(symbol);
}

// The freedesktop icon names that show the same thing as our symbols.
QString themeName(const QString& symbol)
{
    static const std::pair<const char*, const char*> kThemeNames[] = {
        {"globe", "preferences-desktop-locale"}, {"lock.fill", "changes-prevent"},
        {"exclamationmark.shield.fill", "security-medium"}, {"doc.text.fill", "text-x-generic"},
        {"book.fill", "help-contents"}, {"arrow.clockwise", "view-refresh"},
        {"folder", "folder"}, {"gearshape", "preferences-system"},
    };
    for (const auto& [ours, theirs] : kThemeNames) {
        if (symbol == QLatin1String(ours))
            return QString::fromLatin1(theirs);
    }
    // An empty name tells symbolIcon to skip the theme.
    return {};
}

}  // namespace

QIcon symbolIcon(const QString& symbol)
{
    const QString path = bundledPath(symbol);
    const QIcon bundled = QFile::exists(path) ? QIcon(path) : QIcon();
    const QString name = themeName(symbol);
    return name.isEmpty() ? bundled : QIcon::fromTheme(name, bundled);
}

// Always drawn from our own artwork: a theme's colourful icon would turn
// into a blot when tinted.
QPixmap tintedSymbol(const QString& symbol, int size, const QColor& tint, qreal devicePixelRatio)
{
    // Size is in points, the pixmap in device pixels: 16 at a ratio of 1.5 gives 24.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(bundledPath(symbol));
    if (!renderer.isValid())
        return {};
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the alpha of the drawn shape and takes the colour from the fill, so the
    // transparent surroundings stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
    painter.end();
    // Set last, so that all drawing above works in device pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace halvora::app
