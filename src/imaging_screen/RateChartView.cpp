/*
 * Switches between two stacked pages, a text and a chart, according to how many samples it is
 * given. setSamples is the one entry for data: it refreshes the text, picks the page and, for the
 * chart, converts the samples to points and fits the vertical scale. Nothing is kept from an
 * earlier call, so callers pass the whole series each time.
 */
#include "imaging_screen/RateChartView.h"

#include "ui/AreaLineChart.h"
#include "ui/ScreenColors.h"
#include "ui/Wording.h"

#include <QLabel>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace halvora::imaging_screen {

namespace {
constexpr int kHeight = 170;
}

RateChartView::RateChartView(QWidget* parent)
    : QWidget(parent),
      m_stack(new QStackedLayout(this)),
      m_placeholder(new QLabel(this)),
      m_chart(new ui::AreaLineChart(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    const QColor faint = ui::withOpacity(ui::secondaryColor(), 0.08);
    m_placeholder->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 8px; color: %5; }")
            .arg(faint.red())
            .arg(faint.green())
            .arg(faint.blue())
            .arg(faint.alphaF())
            .arg(ui::secondaryColor().name(QColor::HexArgb)));
    m_chart->setYTitle(QStringLiteral("MB/s"));
    m_chart->setXAxis(ui::AreaLineChart::timeTicks, ui::AreaLineChart::timeOfDayLabel, 6);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_chart);
    // Gives the placeholder its text and makes it the first page shown.
    setSamples({});
}

// A peak of 100.5 gives 120.6 and so a top of 121; a peak of 3 gives 4, which the lower limit
// lifts to 5.
double RateChartView::chartYMax(const std::vector<RateSample>& samples)
{
    double peak = 1;
    if (!samples.empty())
        peak = std::max_element(samples.begin(), samples.end(), [](const RateSample& a, const RateSample& b) {
                   return a.mbps < b.mbps;
               })->mbps;
    // An infinite rate would make the scale infinite too, so the peak falls back to 1 and the top
    // to 5.
    if (!std::isfinite(peak))
        peak = 1;
    return std::max(std::ceil(peak * 1.2), 5.0);
}

bool RateChartView::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

void RateChartView::setSamples(const std::vector<RateSample>& samples)
{
    m_placeholder->setText(ui::wording("The data rate appears once reading is running.",
                                       "Die Datenrate erscheint, sobald das Lesen läuft."));
    // A line needs two points; an earlier chart is hidden here, but its points stay in place.
    if (samples.size() < 2) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    std::vector<QPointF> points;
    points.reserve(samples.size());
    // The time axis counts seconds since the epoch; dividing by 1000.0 keeps the milliseconds as a
    // fraction.
    for (const RateSample& s : samples)
        points.emplace_back(s.time.toMSecsSinceEpoch() / 1000.0, s.mbps);
    m_chart->setYMax(chartYMax(samples));
    m_chart->setPoints(std::move(points));
    m_stack->setCurrentWidget(m_chart);
}

}  // namespace halvora::imaging_screen
