#pragma once

#include <QColor>

class QLabel;
class QWidget;

namespace halvora::ui {

// Word-wrapped texts in the screen's small fonts.
QLabel* captionLabel(QWidget* parent);  // notes: caption font, secondary colour
QLabel* calloutLabel(QWidget* parent);  // messages: callout font, selectable
void setTextColor(QLabel* label, const QColor& color);

}  // namespace halvora::ui
