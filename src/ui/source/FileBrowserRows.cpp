/*
 * Connects the file browser to Qt's item views: two list models expose its entries and tabs, two
 * delegates paint them, and a list view turns mouse events into row signals. The models copy
 * neither entries nor tabs; they read the browser on demand and translate its signals into resets
 * and dataChanged. The delegates cast the index's model back to the matching class for the
 * selection and the row's data, so with a proxy model in between they would paint nothing. The
 * selection comes from the browser, not from the view's selection model.
 */
#include "ui/source/FileBrowserRows.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/PaintedList.h"
#include "ui/theme/SymbolIcon.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The symbol at 12 points in the system font: about this tall.
constexpr double symbolSide = 13;

QFont entryFont()
{
    return themeFont(ThemeFontWeight::everyday, 12);
}

QFont tabFont()
{
    return themeFont(ThemeFontWeight::everyday, 10);
}

QColor withOpacity(QColor color, double opacity)
{
    // Replaces the colour's alpha instead of scaling it, so an opacity the palette colour already
    // had is lost.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// ---- Listing

FileBrowserEntryModel::FileBrowserEntryModel(FileBrowserModel& browser, QObject* parent)
    : QAbstractListModel(parent)
    , browser_(browser)
{
    connect(&browser_, &FileBrowserModel::entriesChanged, this, &FileBrowserEntryModel::reset);
    connect(&browser_, &FileBrowserModel::selectionChanged, this, &FileBrowserEntryModel::selectionChanged);
    // Picks up entries and a selection that the browser already held before the signals were
    // connected.
    reset();
}

int FileBrowserEntryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows only under the invalid root index; a row reports no children.
    return parent.isValid() ? 0 : static_cast<int>(browser_.entries().size());
}

QVariant FileBrowserEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return fileName(entry(index.row()).url);
}

const FileBrowserModel::Entry& FileBrowserEntryModel::entry(int row) const
{
    // The row is not checked here: callers must pass one below rowCount. The reference leads into
    // the browser's own list, so it should not be kept across a change of the entries.
    return browser_.entries()[static_cast<std::size_t>(row)];
}

bool FileBrowserEntryModel::isSelected(int row) const
{
    // With nothing selected the optional is empty and equals no url, so no row counts as selected.
    return browser_.selection() == entry(row).url;
}

int FileBrowserEntryModel::rowOf(const QString& url) const
{
    return rows_.value(url, -1);
}

void FileBrowserEntryModel::setFocused(bool focused)
{
    if (isFocused_ == focused)
        return;
    isFocused_ = focused;
    // Focus changes only the fill behind the selected row, so that row alone is repainted.
    announce(shownSelection_);
}

void FileBrowserEntryModel::reset()
{
    beginResetModel();
    rows_.clear();
    const std::vector<FileBrowserModel::Entry>& entries = browser_.entries();
    rows_.reserve(static_cast<qsizetype>(entries.size()));
    for (std::size_t row = 0; row < entries.size(); ++row)
        rows_.insert(entries[row].url, static_cast<int>(row));
    // Taken over inside the reset, so that the next selection change starts from the selection
    // this listing was shown with.
    shownSelection_ = browser_.selection();
    endResetModel();
}

void FileBrowserEntryModel::selectionChanged()
{
    // The browser already holds the new selection by now, so the old one has to come from
    // shownSelection_. Moving from row 2 to row 5 announces just these two rows.
    const std::optional<QString> old = std::exchange(shownSelection_, browser_.selection());
    announce(old);
    announce(shownSelection_);
}

void FileBrowserEntryModel::announce(const std::optional<QString>& url)
{
    // No selection, or one that is not in the present listing, gives -1 and no signal.
    const int row = url ? rowOf(*url) : -1;
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

// ---- Tabs

FileBrowserTabModel::FileBrowserTabModel(FileBrowserModel& browser, QObject* parent)
    : QAbstractListModel(parent)
    , browser_(browser)
{
    connect(&browser_, &FileBrowserModel::tabsChanged, this, [this] {
        // The model keeps no tab data of its own, so an empty reset is enough to make the views
        // read the browser again.
        beginResetModel();
        endResetModel();
    });
    // Few tabs: all of them are drawn again.
    connect(&browser_, &FileBrowserModel::selectedTabIDChanged, this, [this] {
        // Without tabs, index(0) and index(-1) would be invalid and dataChanged would carry a
        // meaningless range.
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    });
}

int FileBrowserTabModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(browser_.tabs().size());
}

QVariant FileBrowserTabModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return tab(index.row()).name;
    case Qt::ToolTipRole:
        return tab(index.row()).path;
    default:
        return {};
    }
}

const FileBrowserModel::Tab& FileBrowserTabModel::tab(int row) const
{
    return browser_.tabs()[static_cast<std::size_t>(row)];
}

bool FileBrowserTabModel::isSelected(int row) const
{
    return browser_.selectedTabID() == tab(row).id;
}

// ---- Painting

int FileBrowserEntryDelegate::rowHeight()
{
    // The taller of text and symbol sets the height, and rounding up keeps either from being cut.
    // It depends on no entry, so all rows are equally high.
    const double line = std::max(QFontMetricsF(entryFont()).height(), symbolSide);
    return static_cast<int>(std::ceil(line + 2 * verticalMargin));
}

QString FileBrowserEntryDelegate::shownName(const QString& name, double rowWidth)
{
    // Must subtract the same parts as nameRect in paint, or names would be cut off or elided too
    // early. The limit of 0 covers rows narrower than the symbol and the margins.
    const double room = std::max(rowWidth - 2 * horizontalMargin - symbolBoxWidth - symbolSpacing, 0.0);
    return QFontMetricsF(entryFont()).elidedText(name, Qt::ElideMiddle, room);
}

QString FileBrowserEntryDelegate::symbolName(FileBrowserModel::Kind kind)
{
    switch (kind) {
    case FileBrowserModel::Kind::folder:
        return QStringLiteral("folder.fill");
    case FileBrowserModel::Kind::audio:
        return QStringLiteral("waveform");
    case FileBrowserModel::Kind::project:
        return QStringLiteral("fish.fill");
    }
    return {};
}

QColor FileBrowserEntryDelegate::symbolColor(FileBrowserModel::Kind kind)
{
    return kind == FileBrowserModel::Kind::folder ? ThemePalette::text : ThemePalette::secondaryText;
}

void FileBrowserEntryDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const FileBrowserEntryModel*>(index.model());
    if (!model)
        return;
    const FileBrowserModel::Entry& entry = model->entry(index.row());
    const QRectF row(option.rect);
    // The view uses one painter for many rows, so font, pen and render hint must not leak into the
    // next. The early return stands before save, which keeps save and restore paired.
    painter->save();
    if (model->isSelected(index.row())) {
        painter->fillRect(option.rect,
            model->isFocused() ? withOpacity(ThemePalette::blue, 0.25) : withOpacity(ThemePalette::white75, 0.22));
    }
    const QRectF content = row.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    painter->setRenderHint(QPainter::Antialiasing);
    // The symbol is centred in a box of fixed width, so the names line up whatever the symbol.
    paintSymbol(*painter, symbolName(entry.kind),
        QRectF(content.left() + (symbolBoxWidth - symbolSide) / 2, content.center().y() - symbolSide / 2, symbolSide,
            symbolSide),
        symbolColor(entry.kind));
    const QRectF nameRect(content.left() + symbolBoxWidth + symbolSpacing, content.top(),
        std::max(content.width() - symbolBoxWidth - symbolSpacing, 0.0), content.height());
    painter->setFont(entryFont());
    painter->setPen(ThemePalette::text);
    // shownName takes the full row width, because it subtracts the margins and the symbol box
    // itself.
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        shownName(fileName(entry.url), row.width()));
    painter->restore();
}

QSize FileBrowserEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight());
}

int FileBrowserTabDelegate::rowHeight()
{
    // The gap between tabs belongs to the rows themselves, so rows touch and a click between two
    // names still hits one of them.
    return static_cast<int>(std::ceil(QFontMetricsF(tabFont()).height() + spacing));
}

QString FileBrowserTabDelegate::shownName(const QString& name, double width)
{
    return QFontMetricsF(tabFont()).elidedText(name, Qt::ElideMiddle, width);
}

void FileBrowserTabDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const FileBrowserTabModel*>(index.model());
    if (!model)
        return;
    painter->save();
    painter->setFont(tabFont());
    painter->setPen(model->isSelected(index.row()) ? ThemePalette::text : ThemePalette::secondaryText);
    // The spacing is shared out above and below the name.
    const QRectF label = QRectF(option.rect).adjusted(0, spacing / 2, 0, -spacing / 2);
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        shownName(model->tab(index.row()).name, label.width()));
    painter->restore();
}

QSize FileBrowserTabDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight());
}

// ---- Mouse

FileBrowserList::FileBrowserList(QWidget* parent)
    : QListView(parent)
{
    setUpPaintedList(*this);
}

int FileBrowserList::rowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

void FileBrowserList::setVerticalMargin(int margin)
{
    // Viewport margins lie outside the scrolled area, so this space stays put while the rows
    // scroll.
    setViewportMargins(0, margin, 0, margin);
}

void FileBrowserList::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // A press beside the rows is passed on too, with no row. QListView's own handler is not
    // called, so the view does no selecting or dragging of its own.
    press_.press(*event, row >= 0 ? std::optional(row) : std::nullopt);
    if (event->button() == Qt::RightButton && row >= 0)
        emit rowRightPressed(row);
    event->accept();
}

void FileBrowserList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a quick pair as a double click in place of a press. Treated as
    // a press, it lets the second release count as a click too.
    mousePressEvent(event);
}

void FileBrowserList::mouseMoveEvent(QMouseEvent* event)
{
    // Last: the drag's event loop may change the list under this handler.
    if (const std::optional<RowPress<int>::Press> press = press_.dragOnMove(*event))
        emit dragBegan(press->row, press->point);
}

void FileBrowserList::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<RowPress<int>::Press> press = press_.clickOnRelease(*event);
    // A click counts only when the button comes up over the row it went down on; beside the rows
    // rowAt gives -1, which matches no pressed row.
    if (press && rowAt(event->position().toPoint()) == press->row)
        emit rowClicked(press->row);
}

void FileBrowserList::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = rowAt(event->pos());
    // Ignoring the event lets Qt offer it to the parent widget; over a row it is accepted and
    // stops here.
    if (row < 0) {
        // The panel around offers its own menu.
        event->ignore();
        return;
    }
    emit menuRequested(row, event->globalPos());
    event->accept();
}
