/*
 * Paints one or more curves with filled areas over a grid, and works out where the axis marks go.
 * The setters store data and ask for a repaint; paintEvent then finds the horizontal range over
 * all points, draws the axes and lays the curves on top, followed by a legend when there are
 * several series. Curves and grid lines go through the same mapping from values to pixels, so they
 * agree on positions. The horizontal marks come from two replaceable functions, one placing them
 * and one writing their labels.
 */
#include "ui/AreaLineChart.h"

#include "ui/ScreenColors.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

namespace halvora::ui {

namespace {

constexpr double kLeftMargin = 46;
constexpr double kRightMargin = 10;
constexpr double kTopMargin = 18;
constexpr double kBottomMargin = 20;

// Ten significant digits hide the rounding noise of added steps: 0.30000000000000004 is written as
// 0.3, with the locale's decimal sign.
QString plainNumber(double value)
{
    return QLocale().toString(value, 'g', 10);
}

}  // namespace

AreaLineChart::AreaLineChart(QWidget* parent)
    : QWidget(parent),
      m_accent(accentColor()),
      m_xPlacer(niceTicks),
      m_xLabel(plainNumber)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AreaLineChart::setPoints(std::vector<QPointF> points)
{
    // An empty m_series is what makes paintEvent draw m_points as the single accent curve.
    m_series.clear();
    m_points = std::move(points);
    update();
}

void AreaLineChart::setSeries(std::vector<Series> series)
{
    m_series = std::move(series);
    m_points.clear();
    // m_points also keeps the points of all series joined together, so that paintEvent finds one
    // common range: curves over 0 to 10 and 5 to 30 share an axis from 0 to 30.
    for (const Series& one : m_series)
        m_points.insert(m_points.end(), one.points.begin(), one.points.end());
    update();
}

void AreaLineChart::setXTitle(const QString& title)
{
    m_xTitle = title;
    update();
}

void AreaLineChart::setYMax(double yMax)
{
    // toPlot divides by this value, so it has to stay above zero; the comparison turns NaN into 1
    // as well.
    m_yMax = yMax > 0 ? yMax : 1;
    update();
}

void AreaLineChart::setYTitle(const QString& title)
{
    m_yTitle = title;
    update();
}

void AreaLineChart::setAccent(const QColor& accent)
{
    m_accent = accent;
    update();
}

void AreaLineChart::setXAxis(TickPlacer placer, TickLabel label, int desiredCount)
{
    // Both functions must be callable, since painting calls them as soon as the points span a
    // range.
    m_xPlacer = std::move(placer);
    m_xLabel = std::move(label);
    m_xDesired = std::max(desiredCount, 1);
    update();
}

std::vector<double> AreaLineChart::niceTicks(double lo, double hi, int desired)
{
    // Written as a negation so that NaN ends up here too; an empty or endless range gets a single
    // mark.
    if (!(hi > lo) || desired < 1 || !std::isfinite(lo) || !std::isfinite(hi))
        return {lo};
    // The step is the smallest of 1, 2, 5 or 10 times a power of ten that is not below the even
    // share. For 0 to 100 with 4 desired, the share is 25 and the power 10, so the step is 50 and
    // the marks are 0, 50 and 100.
    const double rough = (hi - lo) / desired;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    }
    std::vector<double> ticks;
    // The small tolerance keeps the last mark when added steps land just above hi. Values next to
    // zero become exactly 0, so that no label reads "-0" or shows a tiny remainder.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

std::vector<double> AreaLineChart::timeTicks(double lo, double hi, int desired)
{
    if (!(hi > lo) || desired < 1 || !std::isfinite(lo) || !std::isfinite(hi))
        return {lo};
    constexpr std::array<double, 19> kSteps{1,   2,    5,    10,   15,    30,    60,    120,   300,   600,
                                            900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800};
    double step = kSteps.back();
    // The first step that fits wins, so the table must stay in rising order. An hour with 6
    // desired passes over 300 s (12 steps) and takes 600 s (6 steps). For ranges too long for
    // every entry the last one stays.
    for (double s : kSteps) {
        if ((hi - lo) / s <= desired) {
            step = s;
            break;
        }
    }
    // Whole multiples in local time, so a 10-minute step falls on :00, :10 ...
    const double offset = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(lo)).offsetFromUtc();
    std::vector<double> ticks;
    // Rounds up in local seconds, then goes back to UTC. With lo 0, an offset of 19800 s and a
    // step of 3600 s, 5.5 steps become 6, and the first mark is 1800, which is 06:00 local time.
    for (double t = std::ceil((lo + offset) / step) * step - offset; t <= hi; t += step)
        ticks.push_back(t);
    return ticks;
}

QString AreaLineChart::timeOfDayLabel(double secondsSince1970)
{
    const QLocale locale;
    // The long time format carries seconds and the day-half marker where the
    // locale uses one; its time-zone part has no place on an axis.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    format = format.trimmed();
    const auto ms = static_cast<qint64>(std::floor(secondsSince1970 * 1000));
    return locale.toString(QDateTime::fromMSecsSinceEpoch(ms).time(), format);
}

QRectF AreaLineChart::plotRect(QSizeF size) const
{
    // 20 pixels without a title and 36 with one. A widget of 400 by 200 thus has a plot of 344 by
    // 162 or 344 by 146; the lower bound of 1 keeps tiny widgets from getting a negative size.
    const double bottom = kBottomMargin + (m_xTitle.isEmpty() ? 0 : kBottomMargin - 4);
    return QRectF(kLeftMargin, kTopMargin, std::max(size.width() - kLeftMargin - kRightMargin, 1.0),
                  std::max(size.height() - kTopMargin - bottom, 1.0));
}

QPointF AreaLineChart::toPlot(const QRectF& plot, QPointF p, double xLo, double xHi) const
{
    // A range without width, such as a single point, is placed in the middle instead of dividing
    // by zero. Heights are clamped to the plot, x is not; pixel rows grow downwards, hence the
    // subtraction from the bottom.
    const double fx = xHi > xLo ? (p.x() - xLo) / (xHi - xLo) : 0.5;
    const double fy = std::clamp(p.y() / m_yMax, 0.0, 1.0);
    return {plot.left() + fx * plot.width(), plot.bottom() - fy * plot.height()};
}

void AreaLineChart::paintAxes(QPainter& painter, const QRectF& plot, double xLo, double xHi) const
{
    const QColor grid = withOpacity(labelColor(), 0.12);
    const QColor text = secondaryColor();
    QFont small = font();
    // The point size is -1 for a font set in pixels, and the lower bound then gives 6.
    small.setPointSizeF(std::max(small.pointSizeF() * 0.8, 6.0));
    painter.setFont(small);
    const QFontMetricsF fm(small);

    for (double y : niceTicks(0, m_yMax, 4)) {
        const double py = toPlot(plot, {xLo, y}, xLo, xHi).y();
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
        painter.setPen(text);
        painter.drawText(QRectF(0, py - fm.height() / 2, kLeftMargin - 6, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, plainNumber(y));
    }
    painter.setPen(text);
    painter.drawText(QRectF(0, 0, kLeftMargin + 60, kTopMargin - 2), Qt::AlignLeft | Qt::AlignVCenter, m_yTitle);

    if (!m_xTitle.isEmpty())
        painter.drawText(QRectF(plot.left(), plot.bottom() + kBottomMargin, plot.width(), kBottomMargin - 4),
                         Qt::AlignHCenter | Qt::AlignVCenter, m_xTitle);
    // Without a horizontal range the vertical scale and the titles are still drawn, but no marks
    // along x.
    if (!(xHi > xLo))
        return;
    for (double x : m_xPlacer(xLo, xHi, m_xDesired)) {
        // A placer may return marks outside the range, and toPlot would put them beyond the plot.
        if (x < xLo || x > xHi)
            continue;
        const double px = toPlot(plot, {x, 0}, xLo, xHi).x();
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        painter.setPen(text);
        const QString label = m_xLabel(x);
        const double w = fm.horizontalAdvance(label) + 4;
        // Labels near either edge are pushed inwards to stay readable, while their grid line keeps
        // its place.
        const double left = std::clamp(px - w / 2, 0.0, width() - w);
        painter.drawText(QRectF(left, plot.bottom() + 2, w, kBottomMargin - 2), Qt::AlignCenter, label);
    }
}

void AreaLineChart::paintSeries(QPainter& painter, const QRectF& plot, double xLo, double xHi,
                                const std::vector<QPointF>& points, const QColor& color) const
{
    if (points.empty())
        return;
    QPainterPath line;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF p = toPlot(plot, points[i], xLo, xHi);
        i == 0 ? line.moveTo(p) : line.lineTo(p);
    }
    QPainterPath area = line;
    // Closes the shape down to the zero line, under the last point and back under the first. The
    // curve itself is stroked afterwards, so the fill does not cover it.
    area.lineTo(toPlot(plot, {points.back().x(), 0}, xLo, xHi));
    area.lineTo(toPlot(plot, {points.front().x(), 0}, xLo, xHi));
    area.closeSubpath();

    // The gradient spans the plot and not the curve, so equal heights have equal opacity in every
    // series.
    QLinearGradient fill(QPointF(0, plot.top()), QPointF(0, plot.bottom()));
    fill.setColorAt(0, withOpacity(color, 0.35));
    fill.setColorAt(1, withOpacity(color, 0.02));
    painter.fillPath(area, fill);

    QPen pen(color, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(line, pen);
}

void AreaLineChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect(size());
    double xLo = 0;
    double xHi = 0;
    if (!m_points.empty()) {
        // Points may come in any order, so the ends of the list need not be the ends of the range.
        const auto [minIt, maxIt] =
            std::minmax_element(m_points.begin(), m_points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
        xLo = minIt->x();
        xHi = maxIt->x();
    }
    paintAxes(painter, plot, xLo, xHi);
    if (m_series.empty()) {
        paintSeries(painter, plot, xLo, xHi, m_points, m_accent);
        return;
    }
    for (const Series& one : m_series)
        paintSeries(painter, plot, xLo, xHi, one.points, one.color);
    paintLegend(painter, plot);
}

void AreaLineChart::paintLegend(QPainter& painter, const QRectF& plot) const
{
    QFont small = font();
    small.setPointSizeF(std::max(small.pointSizeF() * 0.8, 6.0));
    painter.setFont(small);
    const QFontMetricsF fm(small);
    double right = plot.right();
    // Placed from the right edge leftwards, so going backwards makes the names read in series
    // order. The dot reaches 11 pixels left of its name, and the step of 20 leaves 9 before the
    // next one.
    for (auto it = m_series.rbegin(); it != m_series.rend(); ++it) {
        if (it->name.isEmpty())
            continue;
        const double w = fm.horizontalAdvance(it->name);
        const QRectF text(right - w, 0, w, kTopMargin - 2);
        painter.setPen(secondaryColor());
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, it->name);
        painter.setPen(Qt::NoPen);
        painter.setBrush(it->color);
        painter.drawEllipse(QPointF(text.left() - 7, text.center().y()), 4, 4);
        right = text.left() - 20;
    }
}

}  // namespace halvora::ui
