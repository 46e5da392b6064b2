#pragma once

#include <QColor>
#include <QWidget>

namespace halvora::test_screen {

class TestViewModel;

// The column rule of the screen's tile grids: as many columns as fit, each
// at least `minimumWidth` wide, with no upper bound.
struct TileColumns {
    int minimumWidth = 150;
    int spacing = 10;
};

// The root view of the drive test screen. It makes its view model once and
// keeps it for its whole life; it follows the language setting by itself.
class TestView : public QWidget {
    Q_OBJECT
public:
    TestView(const QColor& brand, const TileColumns& tileColumns, QWidget* parent = nullptr);

    TestViewModel* vm() const { return m_vm; }
    // The shown page: 0 health, 1 benchmark.
    int page() const { return m_page; }
    QColor brand() const { return m_brand; }
    const TileColumns& tileColumns() const { return m_tileColumns; }

private:
    TestViewModel* m_vm;
    int m_page = 0;
    QColor m_brand;
    TileColumns m_tileColumns;
};

}  // namespace halvora::test_screen
