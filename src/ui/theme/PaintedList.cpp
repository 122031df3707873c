/*
 * Gives lists and tables one shared set of view settings, then adds the few that belong to just
 * one of them.
 */
#include "ui/theme/PaintedList.h"

#include <QHeaderView>
#include <QListView>
#include <QTableView>

namespace {

void setUpPaintedView(QAbstractItemView& view)
{
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setDragEnabled(false);
    view.setFocusPolicy(Qt::NoFocus);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The viewport is a widget of its own inside the view, so both have to stop filling their
    // background.
    view.viewport()->setAutoFillBackground(false);
    view.setAutoFillBackground(false);
    view.setAttribute(Qt::WA_Hover, false);
}

} // namespace

void setUpPaintedList(QListView& list)
{
    setUpPaintedView(list);
    // Qt may then take one item's size for all rows, so the delegate must give equal heights.
    list.setUniformItemSizes(true);
    list.setSpacing(0);
}

void setUpPaintedTable(QTableView& table, int rowHeight)
{
    setUpPaintedView(table);
    table.setShowGrid(false);
    table.setWordWrap(false);
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is set too, so that Qt's own minimum cannot hold a low row height up.
    table.verticalHeader()->setMinimumSectionSize(rowHeight);
    table.verticalHeader()->setDefaultSectionSize(rowHeight);
}
