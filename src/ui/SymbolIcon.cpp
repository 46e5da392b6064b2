/*
 * Turns a symbol name into an icon or a coloured pixmap. The table gives each known symbol a
 * desktop theme name and also decides which names are accepted at all. An icon comes from the
 * desktop theme if it has one, otherwise from the bundled drawing at several sizes. Drawings are
 * rendered from SVG in physical pixels, then recoloured pixel by pixel. Unknown names give empty
 * results.
 */
#include "ui/SymbolIcon.h"

#include "ui/UiResources.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <array>

namespace halvora::ui {

namespace {

// Both views point at string literals, which live as long as the process, so handing them out is
// fine.
struct SymbolRow {
    std::string_view symbol;
    std::string_view themeName;
};

// Every symbol has a drawing under :/halvora/symbols/<symbol>.svg.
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
    SymbolRow{"globe", "preferences-desktop-locale"},
    SymbolRow{"lock.fill", "changes-prevent"},
    SymbolRow{"exclamationmark.shield.fill", "security-medium"},
    SymbolRow{"doc.text.fill", "text-x-generic"},
    SymbolRow{"book.fill", "help-contents"},
    SymbolRow{"folder", "folder"},
    SymbolRow{"gearshape", "preferences-system"},
    // The manual's chapter symbols and its note symbol.
    SymbolRow{"checklist", "view-list"},
    SymbolRow{"externaldrive.fill", "drive-removable-media"},
    SymbolRow{"lock.shield.fill", "system-lock-screen"},
    SymbolRow{"play.circle.fill", "media-playback-start"},
    SymbolRow{"macwindow", "preferences-system-windows"},
    SymbolRow{"internaldrive.fill", "drive-harddisk"},
    SymbolRow{"doc.badge.plus", "document-new"},
    SymbolRow{"slider.horizontal.3", "configure"},
    SymbolRow{"square.stack.3d.up.fill", "view-sort-ascending"},
    SymbolRow{"chart.line.uptrend.xyaxis", "office-chart-line"},
    SymbolRow{"scope", "find-location"},
    SymbolRow{"map.fill", "view-grid"},
    SymbolRow{"arrow.uturn.forward.circle.fill", "go-jump"},
    SymbolRow{"shield.fill", "security-high"},
    SymbolRow{"questionmark.circle.fill", "help-faq"},
    SymbolRow{"speedometer", "utilities-system-monitor"},
    SymbolRow{"lifepreserver", "help-browser"},
    SymbolRow{"arrow.counterclockwise.circle.fill", "edit-undo"},
    SymbolRow{"info.circle.fill", "dialog-information"},
    // The recovery screen's card and button symbols.
    SymbolRow{"folder.fill", "folder"},
    SymbolRow{"magnifyingglass", "edit-find"},
    SymbolRow{"doc.text.magnifyingglass", "system-search"},
    SymbolRow{"externaldrive.badge.checkmark", "drive-harddisk"},
    SymbolRow{"externaldrive.connected.to.line.below", "drive-removable-media"},
    // The drive test screen's cards, buttons and tiles.
    SymbolRow{"stethoscope", "dialog-information"},
    SymbolRow{"wrench.and.screwdriver", "preferences-other"},
    SymbolRow{"list.bullet.rectangle", "view-list-details"},
    SymbolRow{"chevron.right.circle", "go-next"},
    SymbolRow{"arrow.right.circle", "go-next"},
    SymbolRow{"square.grid.2x2", "view-grid"},
    SymbolRow{"doc.badge.gearshape", "document-properties"},
    SymbolRow{"lock.open", "changes-allow"},
    SymbolRow{"doc.on.doc", "edit-copy"},
    SymbolRow{"thermometer.medium", "temperature-normal"},
    SymbolRow{"gauge.with.dots.needle.67percent", "utilities-system-monitor"},
    SymbolRow{"arrow.down.doc", "document-save"},
    SymbolRow{"arrow.up.doc", "document-open"},
    SymbolRow{"clock", "appointment-soon"},
    SymbolRow{"power", "system-shutdown"},
    SymbolRow{"bolt.slash", "battery-caution"},
    SymbolRow{"tortoise", "media-seek-backward"},
    SymbolRow{"arrow.up.right", "go-up"},
    SymbolRow{"square.and.pencil", "document-edit"},
};

// Passes the length explicitly, since a string view need not end in a null character.
QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString resourcePath(std::string_view symbolName)
{
    // The resources must be registered before a renderer opens the path returned here.
    registerUiResources();
    return QStringLiteral(":/halvora/symbols/%1.svg").arg(fromView(symbolName));
}

// The drawings are black shapes with white cut-outs. Darkness becomes
// coverage, so the cut-outs turn transparent and the shape takes the colour.
QImage tinted(const QImage& drawing, const QColor& color)
{
    QImage out(drawing.size(), QImage::Format_ARGB32_Premultiplied);
    // Carries the ratio over, so the result keeps the drawing's logical size.
    out.setDevicePixelRatio(drawing.devicePixelRatio());
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const QColor src = drawing.pixelColor(x, y);
            // Three factors multiply. With an opaque colour, an opaque black pixel gives 1 × (1 -
            // 0) × 1 = 1, a white one 0, and a mid-grey edge about 0.5, which keeps edges smooth.
            // A colour of alpha 0.55 scales the black pixel to 0.55.
            const double cover = src.alphaF() * (1.0 - src.lightnessF()) * color.alphaF();
            QColor c = color;
            c.setAlphaF(static_cast<float>(cover));
            out.setPixelColor(x, y, c);
        }
    }
    return out;
}

}  // namespace

// Searches the table from the top. An empty result means the symbol is unknown, and both functions
// below use it as that test; a new symbol therefore needs a row here, not just a drawing.
std::string_view themeIconName(std::string_view symbolName)
{
    for (const auto& row : kSymbols)
        if (row.symbol == symbolName)
            return row.themeName;
    return {};
}

QPixmap symbolPixmap(std::string_view symbolName, const QColor& color, int size, qreal ratio)
{
    // A null pixmap is the answer to an unknown symbol, to a size of zero or less and, below, to a
    // drawing that cannot be loaded.
    if (themeIconName(symbolName).empty() || size <= 0)
        return {};
    QSvgRenderer renderer(resourcePath(symbolName));
    if (!renderer.isValid())
        return {};
    // Size 16 at ratio 1.25 gives 20 pixels; the rendering below fills exactly that square.
    const int pixels = qRound(size * ratio);
    QImage drawing(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and whatever the drawing leaves uncovered would
    // otherwise show as noise after tinting.
    drawing.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read, so all drawing is finished by
        // then.
        QPainter painter(&drawing);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // Waits until after rendering, because the target rectangle is in physical pixels. Set before,
    // a ratio of 2 would double the coordinates and only a quarter of the drawing would fit.
    drawing.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(tinted(drawing, color));
}

QIcon symbolIcon(std::string_view symbolName)
{
    const std::string_view theme = themeIconName(symbolName);
    if (theme.empty())
        return {};
    const QString name = fromView(theme);
    // Asked first because a missing theme icon would come back as a null icon; the bundled drawing
    // takes over instead.
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // The button text colour is baked into the pixmaps, so a fallback icon made before a palette
    // change keeps the old colour until it is requested again.
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    QIcon icon;
    // Several sizes let the icon pick a near match, not stretch one small pixmap. If the drawing
    // cannot be loaded, the null pixmaps add nothing and the icon stays null.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(symbolPixmap(symbolName, ink, size));
    return icon;
}

}  // namespace halvora::ui
