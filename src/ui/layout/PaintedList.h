#pragma once

class QListView;

// Sets a list view up for rows its delegate paints itself: no selection,
// editing, drag or focus of Qt's own (the owner handles presses), no frame or
// background, vertical per-pixel scrolling only. Rows are declared equally
// high, so only the rows in view are laid out and painted, whatever the
// length of the list.
void setUpPaintedList(QListView& list);
