#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace halvora::ui {

// A small painted chart of one series: the area under the curve filled with
// a vertical gradient of the accent colour and the curve drawn over it, a
// vertical scale from 0 to yMax with its title and marks on the leading
// side, and marks with grid lines along the horizontal axis. Points are
// drawn in the order given, joined by straight lines.
//
// Shared by the imaging rate chart and the benchmark's speed curve, which
// differ only in their horizontal marks: the caller passes how the marks are
// placed and labelled.
class AreaLineChart : public QWidget {
    Q_OBJECT
public:
    using TickPlacer = std::function<std::vector<double>(double lo, double hi, int desired)>;
    using TickLabel = std::function<QString(double value)>;

    explicit AreaLineChart(QWidget* parent = nullptr);

    // One curve in the accent colour.
    void setPoints(std::vector<QPointF> points);
    // Several curves, each area and line in its own colour, drawn in the
    // order given (a later one over an earlier one where they overlap); the
    // names of named series form a legend at the top.
    struct Series {
        QString name;
        QColor color;
        std::vector<QPointF> points;
    };
    void setSeries(std::vector<Series> series);
    const std::vector<Series>& series() const { return m_series; }
    // A title under the horizontal marks; empty: none, and no room for it.
    void setXTitle(const QString& title);
    const QString& xTitle() const { return m_xTitle; }
    // The upper end of the vertical scale; not above 0 counts as 1.
    void setYMax(double yMax);
    void setYTitle(const QString& title);
    void setAccent(const QColor& accent);
    void setXAxis(TickPlacer placer, TickLabel label, int desiredCount);

    const std::vector<QPointF>& points() const { return m_points; }
    double yMax() const { return m_yMax; }

    // Marks at 1, 2 or 5 times a power of ten, at most about `desired` of
    // them, covering [lo, hi].
    static std::vector<double> niceTicks(double lo, double hi, int desired);
    // Marks for seconds since 1970 at a clock step (1 s ... 1 day) that gives
    // at most `desired` marks inside [lo, hi], on whole multiples of the step
    // in local time.
    static std::vector<double> timeTicks(double lo, double hi, int desired);
    // A time of day with hours, minutes and seconds in the user's locale.
    static QString timeOfDayLabel(double secondsSince1970);

    // The plotting rectangle for a widget of `size` (the margins hold the
    // labels).
    QRectF plotRect(QSizeF size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF toPlot(const QRectF& plot, QPointF p, double xLo, double xHi) const;
    void paintAxes(QPainter& painter, const QRectF& plot, double xLo, double xHi) const;
    void paintSeries(QPainter& painter, const QRectF& plot, double xLo, double xHi, const std::vector<QPointF>& points,
                     const QColor& color) const;
    void paintLegend(QPainter& painter, const QRectF& plot) const;

    std::vector<QPointF> m_points;
    std::vector<Series> m_series;  // empty: the one curve of m_points
    QString m_xTitle;
    double m_yMax = 1;
    QString m_yTitle;
    QColor m_accent;
    TickPlacer m_xPlacer;
    TickLabel m_xLabel;
    int m_xDesired = 6;
};

}  // namespace halvora::ui
