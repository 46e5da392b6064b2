#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace halvora::ui {
class BusySpinner;
class SegmentedPicker;
}  // namespace halvora::ui

namespace halvora::test_screen {

class TestViewModel;
class TestCard;
class HealthPage;
class BenchPage;

// The column rule of the screen's tile grids: as many columns as fit, each
// at least `minimumWidth` wide, with no upper bound.
struct TileColumns {
    int minimumWidth = 150;
    int spacing = 10;
};

// The drive test screen: the drive column on the left, the page picker and
// the chosen page (health, benchmark) on the right. It keeps only the page
// choice; everything else is read from its model on each change.
class TestView : public QWidget {
    Q_OBJECT
public:
    TestView(const QColor& brand, const TileColumns& tileColumns, QWidget* parent = nullptr);
    // For tests: a view over a model made elsewhere (it must outlive the view).
    TestView(TestViewModel* vm, const QColor& brand, const TileColumns& tileColumns, QWidget* parent = nullptr);

    TestViewModel* vm() const { return m_vm; }
    // The shown page: 0 health, any other value benchmark.
    int page() const { return m_page; }
    void setPage(int page);
    QColor brand() const { return m_brand; }
    const TileColumns& tileColumns() const { return m_tileColumns; }

    ui::SegmentedPicker* pagePicker() const { return m_picker; }
    HealthPage* healthPage() const { return m_health; }
    BenchPage* benchPage() const { return m_bench; }
    QPushButton* refreshButton() const { return m_refresh; }
    // The drive rows in list order.
    const std::vector<QPushButton*>& driveRows() const { return m_rows; }
    QLabel* noDrivesLabel() const { return m_noDrives; }
    ui::BusySpinner* listingSpinner() const { return m_spinner; }
    QScrollArea* pageScroll() const { return m_pageScroll; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildDriveColumn();
    void refresh();
    void refreshDrives();

    TestViewModel* m_vm;
    int m_page = 0;
    QColor m_brand;
    TileColumns m_tileColumns;
    bool m_shownOnce = false;
    TestCard* m_driveCard = nullptr;
    QPushButton* m_refresh = nullptr;
    ui::BusySpinner* m_spinner = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    std::vector<QPushButton*> m_rows;
    QLabel* m_noDrives = nullptr;
    QLabel* m_driveNote = nullptr;
    ui::SegmentedPicker* m_picker = nullptr;
    HealthPage* m_health = nullptr;
    BenchPage* m_bench = nullptr;
    QScrollArea* m_pageScroll = nullptr;
};

}  // namespace halvora::test_screen
