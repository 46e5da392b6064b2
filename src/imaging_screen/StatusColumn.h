#pragma once

#include <QWidget>

#include <array>

class QLabel;

namespace halvora::ui {
class Card;
}  // namespace halvora::ui

namespace halvora::imaging_screen {

class BlockMapView;
class LegendItem;
class LogList;
class ProgressCard;
class RateChartView;
class RescueViewModel;
class StatusBannerView;

// The right-hand column: the status banner (while a run is under way or a
// status exists), then either the "Ready" card or the progress, data rate,
// block map and log cards of the last status. It only reads the model.
class StatusColumn : public QWidget {
    Q_OBJECT
public:
    StatusColumn(RescueViewModel* model, QWidget* parent = nullptr);

    void refresh();

    StatusBannerView* banner() const { return m_banner; }
    ui::Card* readyCard() const { return m_ready; }
    ProgressCard* progressCard() const { return m_progress; }
    RateChartView* rateChart() const { return m_rateChart; }
    BlockMapView* blockMap() const { return m_blockMap; }
    LogList* log() const { return m_log; }

private:
    RescueViewModel* m_model;
    StatusBannerView* m_banner;
    ui::Card* m_ready;
    QLabel* m_intro;
    ProgressCard* m_progress;
    ui::Card* m_rateCard;
    RateChartView* m_rateChart;
    ui::Card* m_mapCard;
    BlockMapView* m_blockMap;
    std::array<LegendItem*, 4> m_legend{};
    ui::Card* m_logCard;
    LogList* m_log;
};

}  // namespace halvora::imaging_screen
