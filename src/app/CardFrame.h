#pragma once

#include <QWidget>

namespace halvora::app {

// The rounded card behind a section: the control background of the palette,
// a faint shadow and a hairline border, 14 points of padding inside.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    explicit CardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvora::app
