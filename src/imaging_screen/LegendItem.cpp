/*
 * Pairs a colour square, painted once into a pixmap at construction, with a caption that can be
 * changed later through setText().
 */
#include "imaging_screen/LegendItem.h"

#include "ui/ScreenLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace halvora::imaging_screen {

namespace {

QPixmap swatch(const QColor& color, qreal ratio)
{
    // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap has 24 × 24
    // pixels, and the 12 × 12 shape below still fills it sharply.
    QPixmap pixmap(QSize(12, 12) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, and the rounded corners leave some of it uncovered.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 12, 12), 2, 2);
    painter.fillPath(shape, color);
    return pixmap;
}

}  // namespace

LegendItem::LegendItem(const QColor& color, QWidget* parent) : QWidget(parent), m_label(ui::captionLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* square = new QLabel(this);
    square->setPixmap(swatch(color, devicePixelRatioF()));
    row->addWidget(square, 0, Qt::AlignVCenter);
    m_label->setWordWrap(false);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
}

void LegendItem::setText(const QString& text)
{
    m_label->setText(text);
}

QString LegendItem::text() const
{
    return m_label->text();
}

}  // namespace halvora::imaging_screen
