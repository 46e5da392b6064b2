/*
 * Paints a rounded card behind the widget's children, with fill and border taken from the palette
 * so that they follow the colour scheme. The content margins set in the constructor keep a
 * layout's children inside the painted shape.
 */
#include "app/CardFrame.h"

#include <QPainter>
#include <QPainterPath>

namespace halvora::app {

namespace {

constexpr qreal kRadius = 14;
constexpr int kPadding = 14;

}  // namespace

CardFrame::CardFrame(QWidget* parent) : QWidget(parent)
{
    // Room for the shadow below the card.
    setContentsMargins(kPadding, kPadding, kPadding, kPadding + 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 3 at the bottom leave space for the shadow, which is the same shape moved down by 1.5;
    // the 1 on the other sides keeps the antialiased border from being cut off.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -3);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1.5), kRadius, kRadius);
    painter.fillPath(shadow, QColor(0, 0, 0, 13));

    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(path, palette().color(QPalette::Base));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.08f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

}  // namespace halvora::app
