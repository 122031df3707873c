#pragma once

class QListView;
class QTableView;

// Sets a list view up for rows its delegate paints itself: no selection,
// editing, drag or focus of Qt's own (the owner handles presses), no frame or
// background, vertical per-pixel scrolling only. Rows are declared equally
// high, so only the rows in view are laid out and painted, whatever the
// length of the list.
void setUpPaintedList(QListView& list);

// The same for a table with a header row: equally high rows of the given
// height, no grid, no row header, the columns never wider than the view.
void setUpPaintedTable(QTableView& table, int rowHeight);
