/*
 * Stacks a caption over a value and refreshes text and colour together through setFigure.
 */
#include "ui/FigureView.h"

#include "ui/ScreenLabels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace halvora::ui {

FigureView::FigureView(QWidget* parent) : QWidget(parent), m_label(captionLabel(this)), m_value(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_label);
    column->addWidget(m_value);
    // The stretch takes spare height, so figures side by side keep their labels level at the top
    // when one is taller.
    column->addStretch(1);
    QFont f = m_value->font();
    f.setWeight(QFont::DemiBold);
    m_value->setFont(f);
    // Lets the user select and copy the value.
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FigureView::setFigure(const QString& label, const QString& value, const QColor& color)
{
    m_label->setText(label);
    m_value->setText(value);
    setTextColor(m_value, color);
}

QString FigureView::value() const
{
    return m_value->text();
}

QString FigureView::label() const
{
    return m_label->text();
}

}  // namespace halvora::ui
