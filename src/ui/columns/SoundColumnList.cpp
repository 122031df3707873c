/*
 * Turns mouse events on one column's list into signals that name a render by its id. The press
 * handler records in press_ which render lay under the pointer, and the move and release handlers
 * then ask press_ whether that press has become a drag or a click. Rows are painted by QListView;
 * an empty model gets a line of text instead.
 */
#include "ui/columns/SoundColumnList.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/columns/SoundColumnModel.h"
#include "ui/columns/SoundRowDelegate.h"
#include "ui/theme/PaintedList.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>


namespace {

// Around the "No sounds yet" text of an empty column.
constexpr int emptyTextMargin = 10;

} // namespace

SoundColumnList::SoundColumnList(SoundColumnModel& model, QWidget* parent)
    : QListView(parent)
    , model_(model)
{
    setModel(&model_);
    setUpPaintedList(*this);
}

std::optional<QUuid> SoundColumnList::renderAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return std::nullopt;
    return model_.render(index.row()).id;
}

void SoundColumnList::mousePressEvent(QMouseEvent* event)
{
    // Goes out before the press is recorded, so the panel has the focus before a click or drag can
    // follow from this press.
    emit pressed();
    press_.press(*event, renderAt(event->position().toPoint()));
    event->accept();
}

void SoundColumnList::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void SoundColumnList::mouseMoveEvent(QMouseEvent* event)
{
    // Last: the drag's event loop may rebuild the columns around this list.
    if (const std::optional<RowPress<QUuid>::Press> press = press_.dragOnMove(*event))
        emit dragBegan(press->row, press->point);
}

void SoundColumnList::mouseReleaseEvent(QMouseEvent* event)
{
    if (const std::optional<RowPress<QUuid>::Press> press = press_.clickOnRelease(*event))
        emit renderClicked(press->row, event->modifiers());
}

void SoundColumnList::contextMenuEvent(QContextMenuEvent* event)
{
    // Empty space below the rows opens no menu, but the event is accepted all the same and does
    // not travel on to the parent.
    if (const std::optional<QUuid> render = renderAt(event->pos()))
        emit menuRequested(*render, event->globalPos());
    event->accept();
}

void SoundColumnList::paintEvent(QPaintEvent* event)
{
    if (model_.rowCount() > 0) {
        QListView::paintEvent(event);
        return;
    }
    // A scroll area's contents are painted on its viewport, so the painter opens there and not on
    // the list itself.
    QPainter painter(viewport());
    painter.setFont(themeFont(ThemeFontWeight::everyday, 12));
    painter.setPen(ThemePalette::secondaryText);
    painter.drawText(viewport()->rect().adjusted(emptyTextMargin, emptyTextMargin, -emptyTextMargin, -emptyTextMargin),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("No sounds yet"));
}
