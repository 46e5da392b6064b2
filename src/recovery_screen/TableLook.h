#pragma once

#include <initializer_list>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace halvora::recovery_screen {

// The tables of the screen: no grid, alternating rows, no row numbers, one
// line per row. Columns get the given widths; a width of 0 takes a share
// of what is left.
void setColumnWidths(QTableView* table, std::initializer_list<int> widths);

// A table of the screen over `model`, at least `minimumHeight` tall, with
// whole rows selectable when `selectable`, else no selection.
QTableView* makeTable(QAbstractItemModel* model, QWidget* parent, int minimumHeight, std::initializer_list<int> widths,
                      bool selectable = false);

}  // namespace halvora::recovery_screen
