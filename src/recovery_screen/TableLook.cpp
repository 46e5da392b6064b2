/*
 * Builds tables in one shared look; makeTable sets the model before it calls setColumnWidths,
 * because the header has no columns to size until then.
 */
#include "recovery_screen/TableLook.h"

#include <QHeaderView>
#include <QTableView>

namespace halvora::recovery_screen {

void setColumnWidths(QTableView* table, std::initializer_list<int> widths)
{
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    table->verticalHeader()->hide();
    // Row height follows the font: a text height of 16 pixels gives rows of 26.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 10);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setMinimumSectionSize(40);
    int column = 0;
    // Widths match columns by position: {120, 0, 80} starts columns 0 and 2 at 120 and 80 pixels,
    // still draggable, while column 1 stretches.
    for (int width : widths) {
        if (width > 0) {
            table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
            table->setColumnWidth(column, width);
        } else {
            table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
        }
        ++column;
    }
}

QTableView* makeTable(QAbstractItemModel* model, QWidget* parent, int minimumHeight, std::initializer_list<int> widths,
                      bool selectable)
{
    // The parent owns the table; setModel takes no ownership, so the model must be kept alive
    // elsewhere.
    auto* table = new QTableView(parent);
    table->setModel(model);
    if (selectable) {
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        table->setSelectionMode(QAbstractItemView::NoSelection);
    }
    table->setMinimumHeight(minimumHeight);
    setColumnWidths(table, widths);
    return table;
}

}  // namespace halvora::recovery_screen
