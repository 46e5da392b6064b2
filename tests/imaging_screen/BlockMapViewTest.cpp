/*
 * Checks the block map widget in three layers: the colour chosen for a cell character, the grid
 * geometry for a given cell and column count, and the pixels of a grabbed picture. Cell colours
 * are partly transparent and the grid has a tint of its own, so the picture tests first work out
 * with onBackground what a cell looks like on the window colour, then compare through expectNear.
 * No event loop or helper is involved.
 */
#include "imaging_screen/BlockMapView.h"
#include "ui/ScreenColors.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace halvora::imaging_screen {
namespace {

// The colour a cell shows once painted over the grid's faint background.
QColor onBackground(const QColor& cell, const QColor& window)
{
    // The tint lies between window and cell, so it is blended first and the cell second. A cell
    // with alpha 0 leaves just the tint, which is how the gap and empty map checks get their
    // expected colour.
    const QColor back = ui::withOpacity(ui::secondaryColor(), 0.06);
    auto blend = [](double top, double topA, double under) { return top * topA + under * (1 - topA); };
    const double ba = back.alphaF();
    const double r0 = blend(back.redF(), ba, window.redF());
    const double g0 = blend(back.greenF(), ba, window.greenF());
    const double b0 = blend(back.blueF(), ba, window.blueF());
    const double a = cell.alphaF();
    return QColor::fromRgbF(blend(cell.redF(), a, r0), blend(cell.greenF(), a, g0), blend(cell.blueF(), a, b0));
}

void expectNear(const QColor& got, const QColor& want, const std::string& where)
{
    // Three steps of 255 allow for rounding in the two blends and in the painted pixels.
    EXPECT_NEAR(got.red(), want.red(), 3) << where;
    EXPECT_NEAR(got.green(), want.green(), 3) << where;
    EXPECT_NEAR(got.blue(), want.blue(), 3) << where;
}

TEST(BlockMapView, CellColoursFollowTheCharacter)
{
    struct Row {
        unsigned char cell;
        QColor expected;
    };
    // Digits between '0' and '9' are faded green, 0.07 more opaque per step: 0.32 for '1', 0.81
    // for '8' and so 0.25 + 5 * 0.07 = 0.60 for the '5' painted further down.
    const QColor pending = ui::withOpacity(ui::secondaryColor(), 0.18);
    const Row rows[] = {
        {'R', ui::orangeColor()},
        {'B', ui::redColor()},
        {'9', ui::greenColor()},
        {'Z', ui::greenColor()},  // above '9': read
        {'r', ui::greenColor()},
        {'1', ui::withOpacity(ui::greenColor(), 0.32)},
        {'8', ui::withOpacity(ui::greenColor(), 0.81)},
        {'0', pending},
        {'+', pending},  // below '0': pending
        {'\0', pending},
    };
    for (const Row& row : rows) {
        const QColor got = BlockMapView::cellColor(row.cell);
        // rgb() leaves the opacity out, so alpha gets its own check. Without it a faded digit
        // would pass as a fully read cell.
        EXPECT_EQ(got.rgb(), row.expected.rgb()) << "cell " << int(row.cell);
        EXPECT_NEAR(got.alphaF(), row.expected.alphaF(), 0.01) << "cell " << int(row.cell);
    }
}

TEST(BlockMapView, GridShapeFollowsCellsAndColumns)
{
    struct Row {
        const char* name;
        std::size_t cells;
        int columns;
        int rows;
        int heightFor640;
    };
    // Cells are square: 640 pixels over 64 columns give 10 pixels a cell, so 32 rows need 320.
    // With one column each cell is 640 high and three rows need 1920.
    const Row rows[] = {
        {"a full map", 2048, 64, 32, 320},
        {"one cell into the second row", 65, 64, 2, 20},
        {"empty keeps one row", 0, 64, 1, 10},
        {"columns below 1 count as 1", 3, 0, 3, 1920},
    };
    BlockMapView view;
    for (const Row& row : rows) {
        view.setCells(std::string(row.cells, '9'), row.columns);
        EXPECT_EQ(view.rows(), row.rows) << row.name;
        EXPECT_EQ(view.heightForWidth(640), row.heightFor640) << row.name;
    }
    view.setCells(std::string(2048, '0'), 64);
    // The height decides here: 300 / 32 rows is 9.375 a cell, 64 columns take 600, and the 400
    // pixels left over are split into 200 on each side.
    const QRectF wide = view.gridRect(QSizeF(1000, 300));  // too wide: fits the height, centred
    EXPECT_DOUBLE_EQ(wide.height(), 300);
    EXPECT_DOUBLE_EQ(wide.width(), 600);
    EXPECT_DOUBLE_EQ(wide.x(), 200);
}

TEST(BlockMapView, PaintsEachCellWithAGapToItsNeighbours)
{
    // 64 x 32 cells of 10 x 10 pixels: cell i sits at ((i % 64) * 10, (i / 64) * 10).
    std::string cells(2048, '0');
    cells[0] = '9';
    cells[1] = 'B';
    // Index 64 starts the second row, and 130 is row 2, column 2, so its middle is at (25, 25).
    cells[64] = 'R';
    cells[65] = '5';
    cells[130] = '+';
    cells[2047] = '9';
    BlockMapView view;
    view.setCells(cells, 64);
    view.resize(640, 320);
    const QImage image = view.grab().toImage();
    // The probes are plain pixel positions, so a picture of another size would make each of them
    // hit the wrong place.
    ASSERT_EQ(image.size(), QSize(640, 320));
    const QColor window = view.palette().color(QPalette::Window);

    struct Probe {
        const char* name;
        QPoint at;
        QColor expected;
    };
    const Probe probes[] = {
        {"read cell", {5, 5}, onBackground(ui::greenColor(), window)},
        {"bad cell", {15, 5}, onBackground(ui::redColor(), window)},
        {"trimming cell", {5, 15}, onBackground(ui::orangeColor(), window)},
        {"partly read cell", {15, 15}, onBackground(ui::withOpacity(ui::greenColor(), 0.60), window)},
        {"unknown character drawn as pending",
         {25, 25},
         onBackground(ui::withOpacity(ui::secondaryColor(), 0.18), window)},
        {"last cell, bottom right", {634, 314}, onBackground(ui::greenColor(), window)},
        {"gap between two cells", {9, 5}, onBackground(QColor(0, 0, 0, 0), window)},
        {"gap between two rows", {5, 9}, onBackground(QColor(0, 0, 0, 0), window)},
    };
    for (const Probe& p : probes)
        expectNear(image.pixelColor(p.at), p.expected, p.name);
}

TEST(BlockMapView, EmptyMapShowsOnlyTheBackground)
{
    BlockMapView view;
    // No cells still make one row, hence the height of 10, but no pending cell may be drawn in it.
    view.setCells("", 64);
    view.resize(640, 10);
    const QImage image = view.grab().toImage();
    const QColor window = view.palette().color(QPalette::Window);
    expectNear(image.pixelColor(320, 5), onBackground(QColor(0, 0, 0, 0), window), "middle");
    expectNear(image.pixelColor(5, 5), onBackground(QColor(0, 0, 0, 0), window), "first cell place");
}

}  // namespace
}  // namespace halvora::imaging_screen
