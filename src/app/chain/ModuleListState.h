#pragma once

#include "app/chain/PluginDrag.h"
#include "chain/ModuleStore.h"

#include <QObject>
#include <QPointF>
#include <QUuid>

#include <optional>

// What the chain list keeps while it exists: where its rows stand (one
// layout of rows of equal height, which costs nothing per slot however long
// the chain), the slot drag under way, and the drag's Escape filter. The
// chain changes only on release, by one ModuleStore::moveSlot.
//
// The Escape filter is an application event filter that lives exactly as
// long as a drag does (or until this object goes): while it is installed,
// Escape cancels the drag and goes no further; without a drag every key
// passes. Main thread only; the store must outlive the state.
class ModuleListState : public QObject {
    Q_OBJECT
public:
    explicit ModuleListState(ModuleStore& store, QObject* parent = nullptr);
    ~ModuleListState() override;

    // Rows of one height stacked from y = 0, in the order the chain has when a
    // drag begins.
    struct RowLayout {
        double left = 0;
        double width = 0;
        double rowHeight = 0;

        bool operator==(const RowLayout&) const = default;
    };

    // From now on the rows stand as `layout` says: one row a slot of the chain
    // as it is when a drag begins, and the drag's right limit measured from
    // the layout's right edge.
    void setRowLayout(const RowLayout& layout);

    const std::optional<PluginDrag>& drag() const { return drag_; }
    // The chain, or its preview while a drag shows one.
    ModuleStore::Slots displayedPlugins() const;
    // The slot's row wears the dragged look, inside, outside or cancelled.
    bool isDragged(const QUuid& slotID) const { return drag_ && drag_->id == slotID; }
    bool isEscapeFilterInstalled() const { return isEscapeFilterInstalled_; }

    // The handle of the slot moved to `location`. Begins a drag when none of
    // this slot is under way (replacing one of another slot); nothing while
    // the slot is not in the chain or no layout has been set yet.
    void handleDrag(const QUuid& slotID, QPointF location);
    // The handle was released: moves the slot when the drag previews a move,
    // then forgets the drag and removes the Escape filter.
    void endDrag();

signals:
    // The drag began, moved, left or re-entered the band, was cancelled or
    // ended.
    void dragChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDrag(std::optional<PluginDrag> drag);
    void installEscapeFilter();
    void removeEscapeFilter();

    ModuleStore& store_;
    std::optional<RowLayout> rowLayout_;
    std::optional<PluginDrag> drag_;
    bool isEscapeFilterInstalled_ = false;
};
