/*
 * Presents the effect chain to a list view as one row per slot, followed by an "Add Plugin" row.
 * It keeps its own copy of the displayed order, which followOrder compares with the list state's
 * whenever the store or a drag changes: a new order resets the model, an unchanged one only moves
 * the drag mark. Selection and focus are pushed in through setMarks. Changes inside a slot are
 * followed only for the rows given to setWatchedRows, whose connections are remade at each reset.
 */
#include "app/chain/ModuleListModel.h"

#include "app/chain/ModuleListState.h"
#include "chain/PluginModuleInstance.h"

#include <algorithm>

// Starts from the current order but connects to no slot yet; setWatchedRows or the next reset does
// that.
ModuleListModel::ModuleListModel(ModuleStore& store, ModuleListState& listState, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store)
    , listState_(listState)
    , displayed_(listState.displayedPlugins())
{
    connect(&store, &ModuleStore::pluginsChanged, this, &ModuleListModel::followOrder);
    connect(&listState, &ModuleListState::dragChanged, this, &ModuleListModel::followOrder);
}

int ModuleListModel::rowCount(const QModelIndex& parent) const
{
    // addPluginRow() equals the number of slots: with three, they take rows 0 to 2, "Add Plugin"
    // is row 3 and the count is 4. The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : addPluginRow() + 1;
}

// Null for the "Add Plugin" row as well as for rows out of range, so callers have to check.
std::shared_ptr<PluginModuleInstance> ModuleListModel::slotAt(int row) const
{
    if (row < 0 || row >= addPluginRow())
        return nullptr;
    return displayed_[static_cast<size_t>(row)];
}

std::optional<int> ModuleListModel::rowOf(const QUuid& slotID) const
{
    // Selections move a row at a time, so the last row found and its
    // neighbours are tried before the whole list.
    const int count = addPluginRow();
    // After a hit at row 4 this tries 4, 5 and 3. A remembered row that is out of date does no
    // harm, since both range and id are checked before it is used.
    for (const int near : { lastFound_, lastFound_ + 1, lastFound_ - 1 }) {
        if (near >= 0 && near < count && displayed_[static_cast<size_t>(near)]->id() == slotID)
            return lastFound_ = near;
    }
    const auto found = std::find_if(displayed_.begin(), displayed_.end(),
        [&](const std::shared_ptr<PluginModuleInstance>& slot) { return slot->id() == slotID; });
    if (found == displayed_.end())
        return std::nullopt;
    return lastFound_ = static_cast<int>(found - displayed_.begin());
}

QVariant ModuleListModel::data(const QModelIndex& index, int role) const
{
    // The comparison is > rather than >= because the "Add Plugin" row is valid although it lies
    // one past the last slot.
    if (!index.isValid() || index.row() < 0 || index.row() > addPluginRow())
        return {};
    const bool isAddPlugin = index.row() == addPluginRow();
    // Roles that both kinds of row answer come first; those below need a slot, which "Add Plugin"
    // does not have.
    switch (role) {
    case isAddPluginRole:
        return isAddPlugin;
    case isFocusedRole:
        return isFocused_;
    case isSelectedRole:
        return isAddPlugin ? isAddPluginSelected_ : selected_ == displayed_[static_cast<size_t>(index.row())]->id();
    default:
        break;
    }
    if (isAddPlugin)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Add Plugin")) : QVariant();
    const PluginModuleInstance& slot = *displayed_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(slot.displayName());
    case slotIDRole:
        return slot.id();
    case hasPluginRole:
        return slot.descriptor().has_value();
    case isEnabledRole:
        return slot.isEnabled();
    case isLoadingRole:
        return slot.isLoading();
    case isEditorWindowOpenRole:
        return slot.isEditorWindowOpen();
    case isDraggedRole:
        return dragged_ == slot.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> ModuleListModel::roleNames() const
{
    // The base class's names are kept, so the display role can still be reached by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert({ { slotIDRole, "slotID" }, { hasPluginRole, "hasPlugin" }, { isEnabledRole, "isEnabled" },
        { isLoadingRole, "isLoading" }, { isEditorWindowOpenRole, "isEditorWindowOpen" },
        { isSelectedRole, "isSelected" }, { isFocusedRole, "isFocused" }, { isDraggedRole, "isDragged" },
        { isAddPluginRole, "isAddPlugin" } });
    return names;
}

void ModuleListModel::setMarks(const std::optional<QUuid>& selected, bool isAddPluginSelected, bool isFocused)
{
    const bool focusMoved = isFocused != isFocused_;
    // All three marks are stored before any signal goes out, so a view that reads back at once
    // sees the new state.
    const std::optional<QUuid> wasSelected = std::exchange(selected_, selected);
    const bool addPluginMoved = std::exchange(isAddPluginSelected_, isAddPluginSelected) != isAddPluginSelected;
    isFocused_ = isFocused;
    // The focus mark is the same on all rows, so the whole list is announced; the selection role
    // is included, which makes the narrower signals below unnecessary.
    if (focusMoved) {
        emit dataChanged(index(0), index(addPluginRow()), { isFocusedRole, isSelectedRole });
        return;
    }
    if (wasSelected != selected) {
        // Both the row that lost the selection and the one that gained it need repainting. An id
        // without a row here, such as the instrument slot's, is skipped.
        for (const std::optional<QUuid>& changed : { wasSelected, selected }) {
            if (const std::optional<int> row = changed ? rowOf(*changed) : std::nullopt)
                emit dataChanged(index(*row), index(*row), { isSelectedRole });
        }
    }
    if (addPluginMoved)
        emit dataChanged(index(addPluginRow()), index(addPluginRow()), { isSelectedRole });
}

void ModuleListModel::followOrder()
{
    ModuleStore::Slots displayed = listState_.displayedPlugins();
    const std::optional<PluginDrag>& drag = listState_.drag();
    const std::optional<QUuid> dragged = drag ? std::optional<QUuid>(drag->id) : std::nullopt;
    // Resetting the model would make the view rebuild its rows, so with the order unchanged only
    // the rows that gained or lost the drag mark are announced.
    if (displayed == displayed_) {
        if (dragged != dragged_) {
            const std::optional<QUuid> wasDragged = std::exchange(dragged_, dragged);
            for (const std::optional<QUuid>& changed : { wasDragged, dragged }) {
                if (const std::optional<int> row = changed ? rowOf(*changed) : std::nullopt)
                    emit dataChanged(index(*row), index(*row), { isDraggedRole });
            }
        }
        return;
    }
    beginResetModel();
    // The connections carry row numbers of the old order, so they are cut before the list is
    // replaced and made again from the new one.
    unwatch();
    displayed_ = std::move(displayed);
    dragged_ = dragged;
    watch();
    endResetModel();
}

// Both ends are inclusive. The range is stored as given and clamped only in watch, so it can take
// in more rows when the chain grows.
void ModuleListModel::setWatchedRows(int first, int last)
{
    if (first == watchedFirst_ && last == watchedLast_)
        return;
    unwatch();
    watchedFirst_ = first;
    watchedLast_ = last;
    watch();
}

void ModuleListModel::watch()
{
    // With rows 5 to 12 asked for and eight slots, rows 5 to 7 are watched. An empty chain gives
    // last = -1 and the loop does not run.
    const int last = std::min(watchedLast_, addPluginRow() - 1);
    for (int row = std::max(0, watchedFirst_); row <= last; ++row) {
        const PluginModuleInstance* slot = displayed_[static_cast<size_t>(row)].get();
        for (const auto signal : { &PluginModuleInstance::descriptorChanged, &PluginModuleInstance::enabledChanged,
                 &PluginModuleInstance::loadingChanged, &PluginModuleInstance::missingPluginDataChanged })
            watches_.push_back(connect(slot, signal, this, [this, row] { rowChanged(row); }));
        watches_.push_back(connect(&slot->editor(), &SlotEditorWindow::openChanged, this, [this, row] { rowChanged(row); }));
    }
}

void ModuleListModel::unwatch()
{
    for (const QMetaObject::Connection& connection : watches_)
        disconnect(connection);
    // Emptied so that the next watch starts from nothing and the list does not grow with every
    // scroll.
    watches_.clear();
}

// Names only the roles read from the slot itself; selection, focus and drag marks are announced
// where they change.
void ModuleListModel::rowChanged(int row)
{
    emit dataChanged(index(row), index(row),
        { Qt::DisplayRole, hasPluginRole, isEnabledRole, isLoadingRole, isEditorWindowOpenRole });
}
