/*
 * Tests the two widgets that show a rescue in progress, the rate chart and the log list. Each gets
 * a whole new data set per call, and the tests read back what is shown, so they cover how an
 * earlier set is replaced and how an empty one clears the view. Small local helpers build the
 * samples and log entries, with ids counting from 1.
 */
#include "imaging_screen/LogList.h"
#include "imaging_screen/RateChartView.h"
#include "ui/AreaLineChart.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace halvora::imaging_screen {
namespace {

// The size of the vector before each push gives both id and time, so {12, 40} becomes id 1 at the
// start time and id 2 one second later.
std::vector<RateSample> samplesOf(std::initializer_list<double> rates)
{
    std::vector<RateSample> out;
    const QDateTime start = QDateTime::currentDateTime();
    for (double r : rates)
        out.push_back({static_cast<std::int64_t>(out.size() + 1), start.addSecs(static_cast<qint64>(out.size())), r});
    return out;
}

TEST(RateChartView, ScaleTopIsThePeakWithHeadroom)
{
    struct Row {
        const char* name;
        std::vector<RateSample> samples;
        double yMax;
    };
    // The rows fit peak times 1.2, rounded up and held to at least 5: 3 gives 3.6 and so 5, 100.1
    // gives 120.12 and so 121.
    const Row rows[] = {
        {"no samples", {}, 5},
        {"all zero", samplesOf({0, 0, 0}), 5},
        {"peak 3", samplesOf({1, 3, 2}), 5},
        {"peak 1000", samplesOf({10, 1000}), 1200},
        {"rounds up", samplesOf({100.1}), 121},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(RateChartView::chartYMax(row.samples), row.yMax) << row.name;
}

TEST(RateChartView, PlaceholderUntilTwoSamples)
{
    RateChartView view;
    EXPECT_EQ(view.height(), 170);
    view.setSamples(samplesOf({12}));
    EXPECT_TRUE(view.showsPlaceholder());
    EXPECT_EQ(view.placeholder()->text(), "The data rate appears once reading is running.");
    view.setSamples(samplesOf({12, 40}));
    EXPECT_FALSE(view.showsPlaceholder());
    ASSERT_EQ(view.chart()->points().size(), 2u);
    EXPECT_DOUBLE_EQ(view.chart()->points()[1].y(), 40);
    EXPECT_DOUBLE_EQ(view.chart()->points()[1].x() - view.chart()->points()[0].x(), 1.0);
    EXPECT_DOUBLE_EQ(view.chart()->yMax(), 48);
    view.setSamples({});
    EXPECT_TRUE(view.showsPlaceholder());
}

TEST(LogList, ShowsTheNewestFourteenNewestFirst)
{
    auto logOf = [](int count) {
        std::vector<imaging::RescueLogEntry> log;
        for (int i = 1; i <= count; ++i)
            log.push_back({i, "line " + std::to_string(i), i % 5 == 0});
        return log;
    };
    LogList list;
    list.setEntries(logOf(3));
    EXPECT_EQ(list.lines(), QStringList({"line 3", "line 2", "line 1"}));
    list.setEntries(logOf(40));
    const QStringList lines = list.lines();
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.front(), "line 40");
    // Fourteen lines counted down from 40 end at 27.
    EXPECT_EQ(lines.back(), "line 27");
    list.setEntries({});
    EXPECT_TRUE(list.lines().isEmpty());
}

}  // namespace
}  // namespace halvora::imaging_screen
