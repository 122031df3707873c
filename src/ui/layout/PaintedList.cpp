/*
 * Gives the list's looks and presses over to its owner through a handful of independent setters.
 */
#include "ui/layout/PaintedList.h"

#include <QListView>

void setUpPaintedList(QListView& list)
{
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setDragEnabled(false);
    list.setFocusPolicy(Qt::NoFocus);
    list.setFrameShape(QFrame::NoFrame);
    list.setUniformItemSizes(true);
    list.setSpacing(0);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The viewport fills its background apart from the list, so both flags have to be off.
    list.viewport()->setAutoFillBackground(false);
    list.setAutoFillBackground(false);
    list.setAttribute(Qt::WA_Hover, false);
}
