#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace halvora::ui {
class BusySpinner;
}

namespace halvora::test_screen {

class TestViewModel;
class TestCard;
class RingGauge;
class TileGrid;
struct TileColumns;

// The health page: the read card, and below it, while a report is shown,
// the dashboard (rating, remaining life, drive), the key tiles, the notes,
// the smartctl hint, the key values and every section of the report. The
// report part is rebuilt when the report or the language changes.
class HealthPage : public QWidget {
    Q_OBJECT
public:
    HealthPage(TestViewModel* vm, const QColor& brand, const TileColumns& tileColumns, QWidget* parent = nullptr);

    QPushButton* readButton() const { return m_read; }
    QPushButton* adminButton() const { return m_admin; }
    QPushButton* copyButton() const { return m_copy; }
    ui::BusySpinner* spinner() const { return m_spinner; }
    // Null while no report is shown.
    RingGauge* ring() const { return m_ring; }
    QLabel* ratingLabel() const { return m_rating; }
    TileGrid* tiles() const { return m_tiles; }
    // The cards below the dashboard, in page order.
    std::vector<TestCard*> reportCards() const;

    void refresh();

private:
    void rebuildReport();

    TestViewModel* m_vm;
    QColor m_brand;
    const TileColumns& m_tileColumns;
    TestCard* m_readCard;
    QLabel* m_explanation;
    QPushButton* m_read;
    QPushButton* m_admin;
    QPushButton* m_copy;
    ui::BusySpinner* m_spinner;
    QWidget* m_reportArea;
    QVBoxLayout* m_reportStack;
    RingGauge* m_ring = nullptr;
    QLabel* m_rating = nullptr;
    TileGrid* m_tiles = nullptr;
    // What the report part was built from.
    const void* m_shownReport = nullptr;
    quint64 m_shownGeneration = 0;
    bool m_shownGerman = false;
};

}  // namespace halvora::test_screen
