/*
 * Lays out a card once, in the constructor, as a title label above an inner layout that callers
 * fill through content(); the frame is painted by hand behind those children. The static font
 * helpers scale the point size of the font passed in, so headings, notes and messages all follow
 * the base font.
 */
#include "imaging_screen/SectionCard.h"

#include "imaging_screen/ScreenColors.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace halvora::imaging_screen {

SectionCard::SectionCard(QWidget* parent) : QWidget(parent), m_title(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    m_title->setFont(headlineFont(font()));
    column->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(10);
    column->addLayout(m_content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SectionCard::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString SectionCard::title() const
{
    return m_title->text();
}

QFont SectionCard::headlineFont(const QFont& base)
{
    QFont f = base;
    // Needs a base sized in points, since pointSizeF() is -1 for a font sized in pixels. A base of
    // 10 points gives 11.
    f.setPointSizeF(base.pointSizeF() * 1.1);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont SectionCard::captionFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}

QFont SectionCard::calloutFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.95);
    return f;
}

void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset centres the 1 pixel border on whole pixels and keeps it inside the
    // widget: 100 pixels of width give a path from 0.5 to 99.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(QPen(withOpacity(labelColor(), 0.08), 1));
    painter.drawPath(shape);
}

}  // namespace halvora::imaging_screen
