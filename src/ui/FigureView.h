#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace halvora::ui {

// One figure of the progress card: a small secondary label above the value
// in semibold.
class FigureView : public QWidget {
    Q_OBJECT
public:
    explicit FigureView(QWidget* parent = nullptr);
    void setFigure(const QString& label, const QString& value, const QColor& color);
    QString value() const;
    QString label() const;

private:
    QLabel* m_label;
    QLabel* m_value;
};

}  // namespace halvora::ui
