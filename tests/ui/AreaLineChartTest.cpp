/*
 * Checks the chart's static helpers for value ticks, time ticks and time labels on plain numbers,
 * then renders a real widget and samples its pixels. The time tests build their inputs from local
 * time, so they hold in whatever zone the machine uses. The drawing test takes its sample
 * positions from plotRect, so it follows the chart's margins.
 */
#include "ui/AreaLineChart.h"
#include "ui/ScreenColors.h"

#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

namespace halvora::ui {
namespace {

TEST(AreaLineChart, NiceTicksUseOneTwoOrFiveTimesAPowerOfTen)
{
    struct Row {
        const char* name;
        double lo, hi;
        int desired;
        std::vector<double> expected;
    };
    // The desired count acts as a ceiling here: for 0 to 5 a step of 1 would give six ticks, so
    // the step is 2 and the ticks stop at 4, below the upper end. An empty span still yields one
    // tick.
    const Row rows[] = {
        {"0 to 5", 0, 5, 4, {0, 2, 4}},    {"0 to 1200", 0, 1200, 4, {0, 500, 1000}},
        {"0 to 6", 0, 6, 4, {0, 2, 4, 6}}, {"fractions", 0, 1, 4, {0, 0.5, 1}},
        {"empty span", 3, 3, 4, {3}},
    };
    for (const Row& row : rows) {
        const auto got = AreaLineChart::niceTicks(row.lo, row.hi, row.desired);
        // Must stop the test on a mismatch, since the loop below indexes expected by the size of
        // got.
        ASSERT_EQ(got.size(), row.expected.size()) << row.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.expected[i], 1e-9) << row.name << " #" << i;
    }
}

TEST(AreaLineChart, TimeTicksFallOnWholeClockSteps)
{
    const double start = QDateTime(QDate(2026, 12, 21), QTime(14, 3, 17)).toSecsSinceEpoch();
    struct Row {
        const char* name;
        double span;
        double step;
    };
    const Row rows[] = {
        {"a minute and a half", 90, 15},
        {"ten minutes", 600, 120},
        {"three hours", 3 * 3600, 1800},
    };
    for (const Row& row : rows) {
        // From 14:03:17 over 90 seconds, steps of 15 give 14:03:30 up to 14:04:45, exactly the six
        // ticks allowed.
        const auto ticks = AreaLineChart::timeTicks(start, start + row.span, 6);
        ASSERT_FALSE(ticks.empty()) << row.name;
        EXPECT_LE(ticks.size(), 6u) << row.name;
        EXPECT_GE(ticks.front(), start) << row.name;
        EXPECT_LE(ticks.back(), start + row.span) << row.name;
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_DOUBLE_EQ(ticks[i] - ticks[i - 1], row.step) << row.name;
        const QTime first = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(ticks.front())).time();
        // Seconds since local midnight must divide by the step: 14:30:00 is 52200, which is 29
        // times 1800.
        EXPECT_EQ((first.hour() * 3600 + first.minute() * 60 + first.second()) % static_cast<int>(row.step), 0)
            << row.name;
    }
}

TEST(AreaLineChart, TimeLabelsCarrySeconds)
{
    const QDateTime at(QDate(2026, 12, 21), QTime(14, 3, 17));
    const QString label = AreaLineChart::timeOfDayLabel(at.toMSecsSinceEpoch() / 1000.0);
    EXPECT_TRUE(label.contains("03")) << label.toStdString();
    EXPECT_TRUE(label.contains("17")) << label.toStdString();
    EXPECT_FALSE(label.contains("UTC")) << label.toStdString();
}

TEST(AreaLineChart, DrawsTheLineOverAGradientArea)
{
    AreaLineChart chart;
    chart.resize(400, 170);
    chart.setYMax(100);
    chart.setAccent(QColor(255, 0, 0));
    // A flat series at half the scale.
    chart.setPoints({{0, 50}, {10, 50}});
    const QImage image = chart.grab().toImage();
    // Needs the same size as the resize above, or the sampled positions would miss the drawn plot.
    const QRectF plot = chart.plotRect(QSizeF(400, 170));
    const int midX = static_cast<int>(plot.center().x());
    const int lineY = static_cast<int>(plot.top() + plot.height() / 2);

    const QColor onLine = image.pixelColor(midX, lineY);
    EXPECT_GT(onLine.red(), 200);
    EXPECT_LT(onLine.green(), 80);

    // Inside the area the accent shows faintly, stronger near the line than
    // near the bottom; above the line there is none.
    const QColor window = chart.palette().color(QPalette::Window);
    const QColor nearLine = image.pixelColor(midX + 7, lineY + 6);
    const QColor nearBottom = image.pixelColor(midX + 7, static_cast<int>(plot.bottom()) - 3);
    const QColor above = image.pixelColor(midX + 7, lineY - 15);
    // The accent has no green, so the more of it is blended in, the lower the green channel falls.
    EXPECT_LT(nearLine.green(), window.green() - 20);
    EXPECT_LT(nearLine.green(), nearBottom.green());
    EXPECT_EQ(above.red(), above.green()) << "no accent above the curve";
}

}  // namespace
}  // namespace halvora::ui
