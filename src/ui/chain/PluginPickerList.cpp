/*
 * Turns mouse input on the list into row signals and keeps the model's highlighted row in view. A
 * left press is remembered as a row number, and the release after it emits rowClicked only over
 * that same row. A context menu event over a row becomes menuRequested. The mouse handlers never
 * call QListView's own, so its selecting and dragging do not start. While the model has no rows,
 * painting shows two texts in place of the list.
 */
#include "ui/chain/PluginPickerList.h"

#include "app/chain/PluginPickerModel.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/chain/PluginPickerRowDelegate.h"
#include "ui/theme/PaintedList.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

PluginPickerList::PluginPickerList(PluginPickerModel& model, QWidget* parent)
    : QListView(parent)
    , model_(model)
{
    setModel(&model_);
    setItemDelegate(new PluginPickerRowDelegate(this));
    setUpPaintedList(*this);
    connect(&model_, &PluginPickerModel::highlightChanged, this, &PluginPickerList::scrollToHighlight);
}

QString PluginPickerList::emptyTitle()
{
    return QStringLiteral("No plugins found");
}

QString PluginPickerList::emptyMessage()
{
    return QStringLiteral("Only scanned plugins that are switched on are listed. Scan them in Settings > Plugin Manager.");
}

std::optional<int> PluginPickerList::rowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    // A point below the last row gives an invalid index, so it counts as no row.
    return index.isValid() ? std::optional(index.row()) : std::nullopt;
}

void PluginPickerList::scrollToHighlight()
{
    // The least scroll that shows the row, at once.
    if (const std::optional<int> row = model_.highlightedRow())
        scrollTo(model_.index(*row), QAbstractItemView::EnsureVisible);
}

void PluginPickerList::mousePressEvent(QMouseEvent* event)
{
    // Cleared for every button: a right press during a held left press drops the pending click.
    pressedRow_.reset();
    if (event->button() == Qt::LeftButton)
        pressedRow_ = rowAt(event->position().toPoint());
    event->accept();
}

void PluginPickerList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press. Without it the second release would find
    // no pressed row and the click would be lost.
    mousePressEvent(event);
}

void PluginPickerList::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void PluginPickerList::mouseReleaseEvent(QMouseEvent* event)
{
    // Emptied before the checks and the signal, so one press gives at most one click. Pressed on
    // row 3 and released on row 4 or below the rows, it gives none.
    const std::optional<int> pressed = std::exchange(pressedRow_, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed || rowAt(event->position().toPoint()) != pressed)
        return;
    emit rowClicked(*pressed);
}

void PluginPickerList::contextMenuEvent(QContextMenuEvent* event)
{
    if (const std::optional<int> row = rowAt(event->pos()))
        emit menuRequested(*row, event->globalPos());
    event->accept();
}

void PluginPickerList::paintEvent(QPaintEvent* event)
{
    if (model_.rowCount() > 0) {
        QListView::paintEvent(event);
        return;
    }
    // The two texts as one column, centred over the list.
    const QRectF room = QRectF(viewport()->rect()).adjusted(emptyTextInset, emptyTextInset, -emptyTextInset, -emptyTextInset);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QFont titleFont = font();
    const QFont messageFont = themeFont(ThemeFontWeight::everyday, 11);
    // Measured with word wrap at the room's width, so the height counts each wrapped line.
    const QRectF titleBox = QFontMetricsF(titleFont).boundingRect(room, flags, emptyTitle());
    const QRectF messageBox = QFontMetricsF(messageFont).boundingRect(room, flags, emptyMessage());
    const double height = titleBox.height() + emptyTextSpacing + messageBox.height();
    // With text heights of 20 and 30 the column is 20 + 4 + 30 = 54 high; around a centre at 200
    // it starts at 173, and the message at 197.
    const double top = room.center().y() - height / 2;

    // A scroll area's paint event is for its viewport, so the painter must open on that and not on
    // the list itself.
    QPainter painter(viewport());
    painter.setPen(ThemePalette::secondaryText);
    painter.setFont(titleFont);
    painter.drawText(QRectF(room.left(), top, room.width(), titleBox.height()), flags, emptyTitle());
    painter.setFont(messageFont);
    painter.drawText(QRectF(room.left(), top + titleBox.height() + emptyTextSpacing, room.width(), messageBox.height()),
        flags, emptyMessage());
}
