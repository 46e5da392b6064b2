#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace halvora::imaging_screen {

// One entry of the block-map legend: a 12 × 12 rounded square in the colour,
// then its label.
class LegendItem : public QWidget {
    Q_OBJECT
public:
    LegendItem(const QColor& color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_label;
};

}  // namespace halvora::imaging_screen
