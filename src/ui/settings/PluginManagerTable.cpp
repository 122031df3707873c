/*
 * Shows the plugin list as a table that paints its own cells and header and shares out its own
 * column widths. The model supplies the texts, the states and the sort order; clicks on a header
 * or a checkbox are passed to it, and its signals cause the repaint. Widths come from
 * columnWidths, a calculation on the viewport width and the widths the user has set by dragging.
 * Since applying widths sends the same signal as a drag, a flag in the table and the pressed state
 * of the header tell the two apart.
 */
#include "ui/settings/PluginManagerTable.h"

#include "app/settings/PluginManagerModel.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/PaintedList.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using Column = PluginManagerModel::Column;

// The colour for the status column. The value arrives as an integer cast to the enum, so a number
// that matches no case falls through to the normal text colour.
QColor statusColor(PluginRecord::Status status)
{
    switch (status) {
    case PluginRecord::Status::ok: return ThemePalette::text;
    case PluginRecord::Status::unchecked: return ThemePalette::secondaryText;
    case PluginRecord::Status::broken: return ThemePalette::red;
    }
    return ThemePalette::text;
}

} // namespace

// ---- Table

PluginManagerTable::PluginManagerTable(PluginManagerModel& model, const ThemeColors& colors, QWidget* parent)
    : QTableView(parent)
    , model_(model)
{
    // The custom header must be installed before the cast to PluginManagerHeader further down.
    setHorizontalHeader(new PluginManagerHeader(model_, this));
    setModel(&model_);
    setItemDelegate(new PluginManagerRowDelegate(colors, this));
    setUpPaintedTable(*this, rowHeight());
    setFont(PluginManagerRowDelegate::cellFont());

    // A column too narrow for its texts is widened by its title's edge; the
    // table then scrolls sideways when the columns outgrow it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* header = static_cast<PluginManagerHeader*>(horizontalHeader());
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // fitColumns hands out the whole width itself; a stretching last section would interfere with
    // its result.
    header->setStretchLastSection(false);
    connect(header, &QHeaderView::sectionClicked, this,
        [this](int section) { model_.headerClicked(static_cast<Column>(section)); });
    // Only a drag may fix a width. sectionResized also comes from fitColumns, which sets fitting_,
    // and from other resizing in code, during which the header is not pressed.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int section, int, int size) {
        if (!fitting_ && header->isPressed())
            holdUserWidth(section, size);
    });
    // The cells are painted, not widgets, so the viewport has to be repainted when the theme
    // colour changes.
    connect(&colors, &ThemeColors::modulationChanged, viewport(), qOverload<>(&QWidget::update));
}

// The limits within which a dragged width is held. Columns with short, known texts have a maximum;
// the others give just a minimum and leave the maximum to the struct's default.
PluginManagerTable::WidthRange PluginManagerTable::widthRange(int column)
{
    switch (static_cast<Column>(column)) {
    case Column::enabled: return { 56, 70 };
    case Column::status: return { 70, 110 };
    case Column::type: return { 70, 110 };
    case Column::kind: return { 70, 100 };
    case Column::reason: return { 120 };
    case Column::name:
    case Column::vendor: break;
    }
    return { 24 };
}

// Computes all widths without touching the widget. Held columns keep their width, the bounded ones
// have a default, and name, vendor and reason share the rest. With nothing held and a width of
// 944, the defaults take 344 and leave 600: reason gets 270, name 330 * 55 / 100 = 181 and vendor
// the remaining 149, which adds up to 944 again.
std::array<int, 7> PluginManagerTable::columnWidths(int width, const HeldWidths& held)
{
    const auto at = [](Column column) { return static_cast<size_t>(column); };
    // Wide enough for the longest texts of the bounded columns.
    std::array<int, 7> widths { 68, 0, 90, 0, 100, 86, 0 };
    int taken = 0;
    for (size_t column = 0; column < widths.size(); ++column) {
        if (held[column])
            widths[column] = *held[column];
        taken += widths[column];
    }
    // Not below zero: when the columns already need more than the viewport, there is nothing to
    // share.
    const int shared = std::max(0, width - taken);
    const bool nameFree = !held[at(Column::name)];
    const bool vendorFree = !held[at(Column::vendor)];
    int& reason = widths[at(Column::reason)];
    // A held reason column grows only if name and vendor are held as well, since otherwise no
    // column would be left to fill the space at the right.
    if (held[at(Column::reason)]) {
        if (!nameFree && !vendorFree)
            reason += shared;
    } else {
        // Reason gets 45 percent while name or vendor can take the rest, and everything when both
        // are held, but at least 120 in either case.
        reason = std::max(120, nameFree || vendorFree ? shared * 45 / 100 : shared);
    }
    const int left = std::max(0, shared - (held[at(Column::reason)] ? 0 : reason));
    if (nameFree && vendorFree) {
        widths[at(Column::name)] = left * 55 / 100;
        // Vendor takes the remainder rather than its own percentage, so integer division loses no
        // pixel.
        widths[at(Column::vendor)] = left - widths[at(Column::name)];
    } else if (nameFree) {
        widths[at(Column::name)] = left;
    } else if (vendorFree) {
        widths[at(Column::vendor)] = left;
    }
    return widths;
}

// The columns are fitted first because the base class works out the scroll bars from the widths it
// finds.
void PluginManagerTable::updateGeometries()
{
    fitColumns();
    QTableView::updateGeometries();
}

// Applies the computed widths. Resizing a section can lead back here through updateGeometries, so
// the previous flag is put back instead of false, which keeps an outer run marked as fitting.
// Sections that already have their width are skipped, which lets such nested calls come to an end.
void PluginManagerTable::fitColumns()
{
    const std::array<int, 7> widths = columnWidths(viewport()->width(), held_);
    QHeaderView* header = horizontalHeader();
    const bool wasFitting = std::exchange(fitting_, true);
    for (size_t column = 0; column < widths.size(); ++column) {
        if (header->sectionSize(static_cast<int>(column)) != widths[column])
            header->resizeSection(static_cast<int>(column), widths[column]);
    }
    fitting_ = wasFitting;
}

// Fixes the width the user dragged, and with it every column to the left that was still free, so
// that the left edge of the dragged column stays where it is. Free columns to the right go on
// sharing what is left.
void PluginManagerTable::holdUserWidth(int column, int size)
{
    QHeaderView* header = horizontalHeader();
    for (int left = 0; left < column; ++left) {
        if (!held_[static_cast<size_t>(left)])
            held_[static_cast<size_t>(left)] = header->sectionSize(left);
    }
    const WidthRange range = widthRange(column);
    // A drag beyond the limits is pulled back by the fit that follows: the enabled column dragged
    // to 90 is held at 70.
    held_[static_cast<size_t>(column)] = std::clamp(size, range.minimum, range.maximum);
    fitColumns();
}

// Font height plus 10, rounded up to whole pixels, so a font height of 15.6 gives 26. The
// delegate's size hint uses the same value.
int PluginManagerTable::rowHeight()
{
    return static_cast<int>(std::ceil(QFontMetricsF(PluginManagerRowDelegate::cellFont()).height() + 10));
}

// The box of a row in viewport coordinates. A row outside the model gives an empty rectangle,
// which contains no point.
QRectF PluginManagerTable::checkBoxRect(int row) const
{
    if (row < 0 || row >= model_.rowCount())
        return {};
    return PluginManagerRowDelegate::checkBoxRect(visualRect(model_.index(row, static_cast<int>(Column::enabled))));
}

// The row whose checkbox lies under the point. A point in the row but beside the box gives
// nothing.
std::optional<int> PluginManagerTable::checkBoxAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !checkBoxRect(index.row()).contains(point))
        return std::nullopt;
    return index.row();
}

// Remembers the box under a left press and does not call the base class, so a click neither
// selects nor edits a cell. Clearing first means that a press of another button drops a pending
// one.
void PluginManagerTable::mousePressEvent(QMouseEvent* event)
{
    pressedRow_.reset();
    if (event->button() == Qt::LeftButton)
        pressedRow_ = checkBoxAt(event->position().toPoint());
    event->accept();
}

void PluginManagerTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a quick pair is a press like any other.
    mousePressEvent(event);
}

// The base class is left out here too, so dragging over the rows does not start a selection.
void PluginManagerTable::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

// Toggles only when the left button is released over the same box it was pressed on; moving off
// the box first cancels the click. The pressed row is cleared on every release, whichever way it
// ends.
void PluginManagerTable::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<int> pressed = std::exchange(pressedRow_, std::nullopt);
    event->accept();
    if (event->button() != Qt::LeftButton || !pressed || checkBoxAt(event->position().toPoint()) != pressed)
        return;
    model_.toggle(*pressed);
}

// ---- Cells

PluginManagerRowDelegate::PluginManagerRowDelegate(const ThemeColors& colors, QObject* parent)
    : QStyledItemDelegate(parent)
    , checkbox_ { colors }
{
}

// The single source for the cell font: row height, painting and the table itself use it, so texts
// and rows keep matching sizes.
QFont PluginManagerRowDelegate::cellFont()
{
    return themeFont(ThemeFontWeight::everyday, 13);
}

// Centres the box in its cell, rounded to whole coordinates so that its edges stay sharp. Painting
// and hit testing both use this function, so the clickable area is the box the user sees.
QRectF PluginManagerRowDelegate::checkBoxRect(const QRectF& cell)
{
    const double side = SlotCheckboxStyle::boxSize;
    return QRectF(std::round(cell.center().x() - side / 2), std::round(cell.center().y() - side / 2), side, side);
}

// Only the height matters; the widths are set by the table's fitColumns.
QSize PluginManagerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(0, PluginManagerTable::rowHeight());
}

// Paints the whole cell without the base class, so selection and focus are not drawn. Rows with an
// odd index get a faint white stripe beneath their content.
void PluginManagerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRectF cell = option.rect;
    if (index.row() % 2 == 1) {
        painter->setOpacity(stripeOpacity);
        painter->fillRect(cell, Qt::white);
        // Back to full opacity, or the box and text of striped rows would be drawn as faint as the
        // stripe.
        painter->setOpacity(1);
    }
    const auto column = static_cast<Column>(index.column());
    if (column == Column::enabled) {
        checkbox_.paintBox(*painter, checkBoxRect(cell), index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked,
            true);
        // This early return needs its own restore to balance the save above.
        painter->restore();
        return;
    }
    QColor colour = ThemePalette::text;
    if (column == Column::status)
        colour = statusColor(static_cast<PluginRecord::Status>(index.data(PluginManagerModel::statusRole).toInt()));
    else if (column == Column::reason)
        colour = ThemePalette::secondaryText;
    const QFont font = cellFont();
    const QRectF text = cell.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    // Shortened to the padded width, so a long text ends in an ellipsis instead of running into
    // the next column.
    const QString shown
        = QFontMetricsF(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

// ---- Header

PluginManagerHeader::PluginManagerHeader(PluginManagerModel& model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , model_(model)
{
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    setFont(themeFont(ThemeFontWeight::medium, 12));
    // The header draws the sort arrow from the model's state, so it is repainted whenever the
    // model is reordered or reset.
    connect(&model_, &QAbstractItemModel::layoutChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model_, &QAbstractItemModel::modelReset, viewport(), qOverload<>(&QWidget::update));
}

// The flag is set before the base class handles the press and cleared after it handles the
// release, so any resize signal sent in between, or during either call, counts as the user's.
void PluginManagerHeader::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    QHeaderView::mousePressEvent(event);
}

void PluginManagerHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    pressed_ = false;
}

QSize PluginManagerHeader::sizeHint() const
{
    // Keeps the width of the base class but takes the height from the header's font, by the same
    // rule as the rows.
    QSize size = QHeaderView::sizeHint();
    size.setHeight(static_cast<int>(std::ceil(QFontMetricsF(font()).height() + 10)));
    return size;
}

// Draws the background and the bottom line over the full width first, then lets the base class
// paint the sections through paintSection. The inner scope ends the painter before that, because
// two painters must not be active on the viewport at once.
void PluginManagerHeader::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), ThemePalette::panel);
        painter.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1), ThemePalette::line);
    }
    QHeaderView::paintEvent(event);
}

void PluginManagerHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const auto column = static_cast<Column>(logicalIndex);
    painter->save();
    // A thin divider at the right of every column but the last.
    if (logicalIndex < count() - 1)
        painter->fillRect(QRectF(rect.right(), rect.top() + 5, 1, rect.height() - 10), ThemePalette::line);
    const double arrowSide = 7;
    const bool sorted = column == model_.sortColumn();
    // A sorted column gives up 7 + 4 = 11 more pixels at the right, so that even a shortened title
    // leaves room for the gap and the arrow.
    QRectF text = QRectF(rect).adjusted(PluginManagerRowDelegate::horizontalPadding, 0,
        -PluginManagerRowDelegate::horizontalPadding - (sorted ? arrowSide + 4 : 0), -1);
    const QFontMetricsF metrics(font());
    const QString title = metrics.elidedText(PluginManagerModel::title(column), Qt::ElideRight, text.width());
    painter->setFont(font());
    painter->setPen(sorted ? ThemePalette::text : ThemePalette::secondaryText);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (sorted) {
        // Measured from the title as shown, after shortening, so the arrow follows the visible
        // text directly.
        const double left = text.left() + metrics.horizontalAdvance(title) + 4;
        const double middle = rect.center().y();
        const bool ascending = model_.sortOrder() == Qt::AscendingOrder;
        QPainterPath arrow;
        // y grows downwards, so the ascending arrow has its base below the middle and its tip
        // above it; descending is the mirror image.
        if (ascending) {
            arrow.moveTo(left, middle + arrowSide / 3);
            arrow.lineTo(left + arrowSide, middle + arrowSide / 3);
            arrow.lineTo(left + arrowSide / 2, middle - arrowSide / 3);
        } else {
            arrow.moveTo(left, middle - arrowSide / 3);
            arrow.lineTo(left + arrowSide, middle - arrowSide / 3);
            arrow.lineTo(left + arrowSide / 2, middle + arrowSide / 3);
        }
        arrow.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(arrow, ThemePalette::secondaryText);
    }
    painter->restore();
}
