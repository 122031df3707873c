#pragma once

#include "chain/ModuleStore.h"

#include <QAbstractListModel>
#include <QMetaObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class ModuleListState;
class PluginModuleInstance;

// The rows of the effect-chain list: one per slot in the order the list shows
// (the chain, or a drag's preview of it), then the Add Plugin row. Each row
// tells what its slot shows (title, switch, loading, editor window) and how it
// is marked: selected, with the chain holding the keyboard focus, dragged.
//
// The list may hold a million slots, so nothing here is per slot beyond the
// order itself: a slot's changes are followed only for the rows the view says
// it shows (setWatchedRows), and a slot's row is found by a search that starts
// where it stood last. Main thread only; the store and the list state must
// outlive the model.
class ModuleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        slotIDRole = Qt::UserRole + 1,
        hasPluginRole,
        isEnabledRole,
        isLoadingRole,
        isEditorWindowOpenRole,
        isSelectedRole,
        isFocusedRole,
        isDraggedRole,
        isAddPluginRole,
    };

    ModuleListModel(ModuleStore& store, ModuleListState& listState, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DisplayRole is the row's title ("Choose Plugin…", "Missing: …", a
    // plug-in's name, "Add Plugin").
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The slots in the order shown; the Add Plugin row follows the last.
    const ModuleStore::Slots& displayedPlugins() const { return displayed_; }
    int addPluginRow() const { return static_cast<int>(displayed_.size()); }
    // None for the Add Plugin row and rows out of range.
    std::shared_ptr<PluginModuleInstance> slotAt(int row) const;
    std::optional<int> rowOf(const QUuid& slotID) const;

    // How the rows are marked, from the window's state.
    void setMarks(const std::optional<QUuid>& selected, bool isAddPluginSelected, bool isFocused);

    // The rows whose slots' changes are announced as dataChanged: those in
    // view. Rows outside are read afresh when they come into view.
    void setWatchedRows(int first, int last);
    std::pair<int, int> watchedRows() const { return { watchedFirst_, watchedLast_ }; }

private:
    void followOrder();
    void rowChanged(int row);
    void watch();
    void unwatch();

    ModuleStore& store_;
    ModuleListState& listState_;
    ModuleStore::Slots displayed_;
    std::optional<QUuid> dragged_;
    std::optional<QUuid> selected_;
    bool isAddPluginSelected_ = false;
    bool isFocused_ = false;
    mutable int lastFound_ = 0;
    int watchedFirst_ = 0;
    int watchedLast_ = -1;
    std::vector<QMetaObject::Connection> watches_;
};
