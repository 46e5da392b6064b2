#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace halvora::ui {

// The icon for one of our symbol names ("arrow.clockwise", "book.fill",
// "stop.fill", ...): the desktop's icon theme when it has the matching
// freedesktop icon, else our own bundled drawing in the button text colour,
// so the offscreen platform and a desktop without a theme show it too.
// An unknown name gives a null icon.
QIcon symbolIcon(std::string_view symbolName);

// The bundled drawing of a symbol in one colour, `size` pixels square
// (device pixels of `ratio`). Used where the symbol carries meaning through
// its colour (a status banner, a card's brand-coloured heading), which a
// theme icon could not honour. An unknown name gives a null pixmap.
QPixmap symbolPixmap(std::string_view symbolName, const QColor& color, int size, qreal ratio = 1.0);

// The freedesktop icon name a symbol maps to; empty for an unknown name.
std::string_view themeIconName(std::string_view symbolName);

}  // namespace halvora::ui
