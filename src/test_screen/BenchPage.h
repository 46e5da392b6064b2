#pragma once

#include <QColor>
#include <QWidget>

class QScrollArea;

namespace halvora::test_screen {

class TestViewModel;
struct TileColumns;

// The benchmark page.
class BenchPage : public QWidget {
    Q_OBJECT
public:
    BenchPage(TestViewModel* vm, const QColor& brand, const TileColumns& tileColumns, QWidget* parent = nullptr);
    // The page column's scroll area, so a start error can be brought into view.
    void setScrollArea(QScrollArea* area) { m_scroll = area; }

private:
    TestViewModel* m_vm;
    QColor m_brand;
    QScrollArea* m_scroll = nullptr;
};

}  // namespace halvora::test_screen
