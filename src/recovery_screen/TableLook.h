#pragma once

#include <initializer_list>

class QTableView;

namespace halvora::recovery_screen {

// The tables of the screen: no grid, alternating rows, no row numbers, one
// line per row. Columns get the given widths; a width of 0 takes a share
// of what is left.
void setColumnWidths(QTableView* table, std::initializer_list<int> widths);

}  // namespace halvora::recovery_screen
