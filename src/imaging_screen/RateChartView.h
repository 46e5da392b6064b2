#pragma once

#include "imaging_screen/RateSample.h"

#include <QWidget>

#include <vector>

class QLabel;
class QStackedLayout;

namespace halvora::ui {
class AreaLineChart;
}  // namespace halvora::ui

namespace halvora::imaging_screen {

// The data rate of the run over time, 170 pixels high: a placeholder until
// two samples exist, then the area-and-line chart with the time of day along
// the bottom and MB/s up the side.
class RateChartView : public QWidget {
    Q_OBJECT
public:
    explicit RateChartView(QWidget* parent = nullptr);

    void setSamples(const std::vector<RateSample>& samples);

    // The top of the vertical scale: the peak × 1.2 rounded up, at least 5.
    static double chartYMax(const std::vector<RateSample>& samples);

    bool showsPlaceholder() const;
    ui::AreaLineChart* chart() const { return m_chart; }
    QLabel* placeholder() const { return m_placeholder; }

private:
    QStackedLayout* m_stack;
    QLabel* m_placeholder;
    ui::AreaLineChart* m_chart;
};

}  // namespace halvora::imaging_screen
