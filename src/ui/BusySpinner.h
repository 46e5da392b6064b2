#pragma once

#include <QWidget>

class QTimer;

namespace halvora::ui {

// A small indeterminate progress spinner. It turns only while it is visible,
// so a hidden spinner costs nothing.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

}  // namespace halvora::ui
