/*
 * Draws a string of cell characters as a grid and keeps the widget's height tied to its width.
 * setCells() stores the characters and column count, and heightForWidth() turns the resulting row
 * count into a height for layouts, the size hint and the minimum height. paintEvent() asks
 * gridRect() for the area and cellColor() for each fill, so a change of data alone needs only a
 * repaint.
 */
#include "imaging_screen/BlockMapView.h"

#include "ui/ScreenColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace halvora::imaging_screen {

BlockMapView::BlockMapView(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BlockMapView::setCells(std::string cells, int columns)
{
    columns = std::max(columns, 1);
    if (cells == m_cells && columns == m_columns)
        return;
    // Compared before the members are overwritten, because rows() still describes the old grid
    // here. Rounding up counts a part-filled last row: 130 cells in 64 columns give (130 + 63) /
    // 64 = 3 rows.
    const bool reshaped = columns != m_columns || rows() != static_cast<int>((cells.size() + columns - 1) / columns);
    m_cells = std::move(cells);
    m_columns = columns;
    if (reshaped) {
        setMinimumHeight(heightForWidth(width()));
        updateGeometry();
    }
    update();
}

int BlockMapView::rows() const
{
    const auto n = m_cells.size();
    // At least one row even without cells, so the aspect ratio in gridRect() never divides by
    // zero.
    return std::max(1, static_cast<int>((n + m_columns - 1) / m_columns));
}

QColor BlockMapView::cellColor(unsigned char cell)
{
    if (cell == 'R')
        return ui::orangeColor();
    if (cell == 'B')
        return ui::redColor();
    if (cell >= '9')
        return ui::greenColor();
    // Opacity grows by 0.07 per step, from 0.32 for '1' to 0.81 for '8'.
    if (cell >= '1')
        return ui::withOpacity(ui::greenColor(), 0.25 + 0.07 * (cell - '0'));
    return ui::withOpacity(ui::secondaryColor(), 0.18);
}

QRectF BlockMapView::gridRect(QSizeF size) const
{
    const double aspect = static_cast<double>(m_columns) / rows();
    double w = size.width();
    double h = w / aspect;
    // Too tall at full width, so the height decides instead: 64 columns by 16 rows in 640 × 100
    // would need 160, and becomes 400 wide with 120 free on either side.
    if (h > size.height()) {
        h = size.height();
        w = h * aspect;
    }
    return QRectF((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

int BlockMapView::heightForWidth(int width) const
{
    return static_cast<int>(std::lround(static_cast<double>(width) * rows() / m_columns));
}

QSize BlockMapView::sizeHint() const
{
    return {512, heightForWidth(512)};
}

void BlockMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int wanted = heightForWidth(width());
    // Setting the minimum only when it differs keeps a resize from asking for another layout pass
    // without need.
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
}

void BlockMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF grid = gridRect(size());
    QPainterPath clip;
    clip.addRoundedRect(grid, 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(grid, ui::withOpacity(ui::secondaryColor(), 0.06));
    if (m_cells.empty())
        return;
    const double w = grid.width() / m_columns;
    const double h = grid.height() / rows();
    // The floor of one pixel keeps cells visible when the grid is so dense that taking off the gap
    // would leave nothing.
    const double cellW = std::max(w - 1, 1.0);
    const double cellH = std::max(h - 1, 1.0);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const auto col = static_cast<int>(i % m_columns);
        const auto row = static_cast<int>(i / m_columns);
        painter.fillRect(QRectF(grid.x() + col * w, grid.y() + row * h, cellW, cellH),
                         cellColor(static_cast<unsigned char>(m_cells[i])));
    }
}

}  // namespace halvora::imaging_screen
