/*
 * Draws a two-line list row by hand on top of a plain button, which supplies the click handling
 * and stores the title as its text(). The setters compare before they store, so a caller may pass
 * the same values on every refresh without causing a repaint. sizeHint() and paintEvent() use the
 * same fonts and spacing constants and have to be changed together.
 */
#include "imaging_screen/SourceRow.h"

#include "ui/Card.h"
#include "ui/ScreenColors.h"

#include <QPainter>
#include <QPainterPath>

namespace halvora::imaging_screen {

namespace {
constexpr int kPadding = 6;
constexpr int kLineGap = 1;
}  // namespace

SourceRow::SourceRow(QWidget* parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SourceRow::setLines(const QString& title, const QString& detail, bool wholeDrive)
{
    if (title == text() && detail == m_detail && wholeDrive == m_whole)
        return;
    setText(title);
    m_detail = detail;
    m_whole = wholeDrive;
    // Title weight depends on wholeDrive, so the size hint may change along with the look.
    updateGeometry();
    update();
}

void SourceRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QFont SourceRow::titleFont() const
{
    QFont f = ui::Card::calloutFont(font());
    f.setWeight(m_whole ? QFont::DemiBold : QFont::Normal);
    return f;
}

QSize SourceRow::sizeHint() const
{
    const QFontMetrics title(titleFont());
    const QFontMetrics caption(ui::Card::captionFont(font()));
    // The vertical policy is Fixed, so this height is the row's real height. Line heights of 16
    // and 13 give 12 + 16 + 1 + 13 = 42 pixels.
    return {200, kPadding * 2 + title.height() + kLineGap + caption.height()};
}

void SourceRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, ui::withOpacity(ui::accentColor(), 0.18));
    }
    // Only the two text lines fade when the row is disabled; the highlight keeps its strength, so
    // the chosen row can still be told apart.
    const double fade = isEnabled() ? 1.0 : 0.5;
    const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFont tf = titleFont();
    const QFontMetrics title(tf);
    painter.setFont(tf);
    painter.setPen(ui::withOpacity(ui::labelColor(), fade));
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(text(), Qt::ElideRight, inner.width()));
    const QFont cf = ui::Card::captionFont(font());
    const QFontMetrics caption(cf);
    painter.setFont(cf);
    painter.setPen(ui::withOpacity(ui::secondaryColor(), fade));
    // Starts one title height plus the gap below the first line, which uses up exactly the height
    // sizeHint() asked for.
    painter.drawText(QRect(inner.left(), inner.top() + title.height() + kLineGap, inner.width(), caption.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, caption.elidedText(m_detail, Qt::ElideRight, inner.width()));
}

}  // namespace halvora::imaging_screen
