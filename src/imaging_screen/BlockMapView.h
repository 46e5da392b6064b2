#pragma once

#include <QColor>
#include <QWidget>

#include <string>

namespace halvora::imaging_screen {

// The block-map picture of a status as a grid of coloured cells, one per
// character, `columns` to a row. The grid keeps its aspect ratio
// (columns : rows) and fits into the space it is given; neighbouring cells
// keep a one-pixel gap.
class BlockMapView : public QWidget {
    Q_OBJECT
public:
    explicit BlockMapView(QWidget* parent = nullptr);

    // `columns` below 1 counts as 1.
    void setCells(std::string cells, int columns);

    int rows() const;
    // The colour of one cell character: 'R' orange, 'B' red, '9' and every
    // byte above it green, '1'..'8' green at growing strength, '0' and every
    // byte below it the faint pending colour.
    static QColor cellColor(unsigned char cell);
    // The rectangle of the grid inside a widget of `size`: aspect-fitted and
    // centred.
    QRectF gridRect(QSizeF size) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Layouts inside scroll areas ask heightForWidth only loosely; a minimum
    // height that follows the width keeps the grid's shape there.
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string m_cells;
    int m_columns = 64;
};

}  // namespace halvora::imaging_screen
