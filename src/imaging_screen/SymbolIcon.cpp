/*
 * Turns symbol names into coloured pixmaps and button icons. The table kSymbols decides which
 * names exist: for a name outside it, each of the three public functions returns an empty result.
 * symbolPixmap() renders the embedded SVG and has tinted() recolour it, while symbolIcon() prefers
 * the desktop theme's icon and falls back to those pixmaps.
 */
#include "imaging_screen/SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <array>
#include <utility>

// The symbols live in this static library's resources, which the linker
// would drop unless something refers to them.
static void ensureSymbolResources()
{
    // The static initialiser runs the lambda once, on the first call. The function stays outside
    // the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(imaging_screen);
        return true;
    }();
    (void)loaded;
}

namespace halvora::imaging_screen {

namespace {

struct SymbolRow {
    std::string_view symbol;
    std::string_view themeName;
};

// A new symbol needs a row here and an SVG of the same name in the resources. Theme names may
// repeat, as for the two pause symbols.
constexpr std::array kSymbols{
    SymbolRow{"arrow.clockwise", "view-refresh"},
    SymbolRow{"arrow.clockwise.circle", "document-open-recent"},
    SymbolRow{"play.fill", "media-playback-start"},
    SymbolRow{"pause.fill", "media-playback-pause"},
    SymbolRow{"stop.fill", "media-playback-stop"},
    SymbolRow{"hourglass", "appointment-soon"},
    SymbolRow{"xmark.octagon.fill", "dialog-error"},
    SymbolRow{"checkmark.circle.fill", "emblem-ok"},
    SymbolRow{"pause.circle.fill", "media-playback-pause"},
    SymbolRow{"exclamationmark.triangle.fill", "dialog-warning"},
    SymbolRow{"stop.circle.fill", "process-stop"},
};

QString resourcePath(std::string_view symbolName)
{
    return QStringLiteral(":/imaging_screen/symbols/%1.svg")
        .arg(QString::fromUtf8(symbolName.data(), static_cast<qsizetype>(symbolName.size())));
}

// The drawings are black shapes with white cut-outs. Darkness becomes
// coverage, so the cut-outs turn transparent and the shape takes the colour.
QImage tinted(const QImage& drawing, const QColor& color)
{
    QImage out(drawing.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(drawing.devicePixelRatio());
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const QColor src = drawing.pixelColor(x, y);
            // With an opaque target colour, opaque black gives 1 * (1 - 0) = 1 and is fully
            // covered, opaque white gives 0, and transparent pixels stay at 0 whatever their
            // colour. Grey edge pixels land in between, which keeps the antialiasing.
            const double cover = src.alphaF() * (1.0 - src.lightnessF()) * color.alphaF();
            QColor c = color;
            c.setAlphaF(static_cast<float>(cover));
            out.setPixelColor(x, y, c);
        }
    }
    return out;
}

}  // namespace

std::string_view themeIconName(std::string_view symbolName)
{
    for (const auto& row : kSymbols)
        if (row.symbol == symbolName)
            return row.themeName;
    return {};
}

QPixmap symbolPixmap(std::string_view symbolName, const QColor& color, int size, qreal ratio)
{
    if (themeIconName(symbolName).empty() || size <= 0)
        return {};
    ensureSymbolResources();
    QSvgRenderer renderer(resourcePath(symbolName));
    if (!renderer.isValid())
        return {};
    // The image is made in device pixels: size 20 at ratio 2 gives 40 by 40.
    const int pixels = qRound(size * ratio);
    QImage drawing(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before drawing.
    drawing.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read again.
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // Set only after drawing: a painter on an image with ratio 2 would scale its coordinates, and
    // the 40-pixel rectangle would cover 80.
    drawing.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(tinted(drawing, color));
}

QIcon symbolIcon(std::string_view symbolName)
{
    const std::string_view theme = themeIconName(symbolName);
    if (theme.empty())
        return {};
    const QString name = QString::fromUtf8(theme.data(), static_cast<qsizetype>(theme.size()));
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // The ink is baked into the pixmaps, so a palette change needs a new icon.
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(symbolPixmap(symbolName, ink, size));
    return icon;
}

}  // namespace halvora::imaging_screen
