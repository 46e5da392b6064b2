/*
 * Stacks a borderless scroll area, a thin line and the footer without gaps, and gives spare height
 * to the scroll area alone.
 */
#include "ui/PinnedFooterColumn.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvora::ui {

QScrollArea* verticalScrollArea(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidget(content);
    // Lets the content follow the viewport's width; otherwise it would keep its own size, and with
    // the horizontal bar off a wide content would be cut.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return area;
}

PinnedFooterColumn::PinnedFooterColumn(QWidget* sections, QWidget* footer, QWidget* parent)
    : QWidget(parent),
      m_scroll(verticalScrollArea(sections, this)),
      m_footer(footer)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretch 1 against the footer's 0: in a low window the sections give up height and scroll.
    column->addWidget(m_scroll, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.25);"));
    column->addWidget(line);
    m_footer->setParent(this);
    column->addWidget(m_footer, 0);
}

}  // namespace halvora::ui
