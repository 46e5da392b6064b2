/*
 * Builds the small wrapped labels and recolours them through their own palette, leaving other
 * palette roles alone.
 */
#include "ui/ScreenLabels.h"

#include "ui/Card.h"
#include "ui/ScreenColors.h"

#include <QLabel>

namespace halvora::ui {

QLabel* captionLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(Card::captionFont(label->font()));
    label->setWordWrap(true);
    setTextColor(label, secondaryColor());
    return label;
}

QLabel* calloutLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(Card::calloutFont(label->font()));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Keeps characters such as "<" literal; by default a label may take its text for markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    // Skips setting the palette when the colour already matches, so repeated calls cause no
    // needless palette change and repaint.
    if (p.color(QPalette::WindowText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

}  // namespace halvora::ui
