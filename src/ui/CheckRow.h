#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace halvora::ui {

// A checkbox whose label wraps: long labels (the German ones above all)
// would otherwise widen the fixed setup column. A click on the label
// toggles the box, as on a plain checkbox.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    explicit CheckRow(QWidget* parent = nullptr);

    QCheckBox* box() const { return m_box; }
    void setText(const QString& text);
    QString text() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* m_box;
    QLabel* m_label;
};

}  // namespace halvora::ui
