/*
 * Paints a rounded card behind its children and stacks a title and a content column inside. The
 * look given to the constructor decides the margins there and the outline, radius and shadow in
 * paintEvent, so the two places must agree on the room the shadow needs.
 */
#include "ui/Card.h"

#include "ui/ScreenColors.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace halvora::ui {

namespace {

constexpr int kPadding = 14;
constexpr qreal kSectionRadius = 12;
constexpr qreal kRaisedRadius = 14;

}  // namespace

Card::Card(QWidget* parent, Look look) : QWidget(parent), m_look(look), m_title(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    if (look == Look::Raised) {
        // Room for the shadow below the card.
        column->setContentsMargins(kPadding, kPadding, kPadding, kPadding + 2);
    } else {
        column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    }
    column->setSpacing(10);
    m_title->setFont(headlineFont(font()));
    // Hidden until it has a text: an empty title takes no space.
    m_title->hide();
    column->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(10);
    column->addLayout(m_content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString Card::title() const
{
    return m_title->text();
}

// Sizes are relative to the given font: with a 10 pt base the headline is 11 pt, a caption 8.5 pt
// and a callout 9.5 pt.
QFont Card::headlineFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 1.1);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont Card::captionFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}

QFont Card::calloutFont(const QFont& base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.95);
    return f;
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool raised = m_look == Look::Raised;
    // The raised outline leaves three pixels free below for the shadow; with the bottom margin of
    // 16 the content still sits 13 pixels from it on all four sides. The section's half-pixel
    // inset centres the one-pixel border on whole pixels.
    const QRectF card = raised ? QRectF(rect()).adjusted(1, 1, -1, -3) : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = raised ? kRaisedRadius : kSectionRadius;
    if (raised) {
        QPainterPath shadow;
        // Filled first, so the card covers all but the strip that sticks out below.
        shadow.addRoundedRect(card.translated(0, 1.5), radius, radius);
        painter.fillPath(shadow, QColor(0, 0, 0, 13));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.setPen(QPen(withOpacity(labelColor(), 0.08), 1));
    painter.drawPath(shape);
}

}  // namespace halvora::ui
