/*
 * Pairs a textless checkbox with a wrapping label and passes left clicks on the row to the box.
 */
#include "ui/CheckRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace halvora::ui {

CheckRow::CheckRow(QWidget* parent) : QWidget(parent), m_box(new QCheckBox(this)), m_label(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_box, 0, Qt::AlignTop);
    m_label->setWordWrap(true);
    m_label->setBuddy(m_box);
    row->addWidget(m_label, 1);
}

void CheckRow::setText(const QString& text)
{
    m_label->setText(text);
    // The box has no text, so assistive tools get its name here.
    m_box->setAccessibleName(text);
}

QString CheckRow::text() const
{
    return m_label->text();
}

void CheckRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release dragged outside the row does nothing; click() fires the box's own signals.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        m_box->click();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace halvora::ui
