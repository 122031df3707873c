#pragma once

#include "chain/ChainLoop.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <vector>

class PluginModuleInstance;

// The effect chain: the slots a sound passes through, in processing order. It
// adds, moves and removes slots, keeps every loop target pointing at an earlier
// slot after the order changes, and unloads the slots that leave the chain.
// The main window owns the one store of a window. Main thread only.
class ModuleStore : public QObject {
    Q_OBJECT
public:
    using Slots = std::vector<std::shared_ptr<PluginModuleInstance>>;

    // One looping slot's loop, and whether a render follows it (the slot is
    // enabled and holds a plug-in); inactive loops are still drawn.
    struct LoopEntry {
        ChainLoop loop;
        bool isActive = false;

        bool operator==(const LoopEntry&) const = default;
    };

    // Renders refuse a loop walk longer than this many slot visits.
    static constexpr int maximumSlotVisits = 10000;

    explicit ModuleStore(QObject* parent = nullptr);
    ~ModuleStore() override;

    const Slots& plugins() const { return plugins_; }
    // Every assignment unloads the slots that left and posts
    // "lfoConnectionsMayHaveChanged", even when the list is unchanged.
    void setPlugins(Slots plugins);

    // A new, empty slot whose chain changes the store announces, not yet in
    // the chain: a document's slots are restored this way and then set all at
    // once, so the chain changes once.
    std::shared_ptr<PluginModuleInstance> makeSlot();
    // Appends a new, empty slot (one of makeSlot).
    std::shared_ptr<PluginModuleInstance> addSlot();
    // What the chain views call to add a slot.
    std::shared_ptr<PluginModuleInstance> requestAddSlot();
    // Moves the first slot with the identifier to the destination (clamped into the
    // list; past the end appends). An unknown identifier changes nothing.
    void moveSlot(const QUuid& slotID, int destination);
    // Removes every slot with the slot's identifier.
    void removeSlot(const PluginModuleInstance& slot);

    // The number of slots that loop back.
    int loopCount() const;

    // One loop per looping slot, in slot order: from the slot back to its
    // loopBackTo (never beyond itself), its loopIterations made effective as the
    // feedback iterations are (at least 1, at most the maxFeedbackIterations
    // preference, at most 100).
    static std::vector<LoopEntry> chainLoops(const Slots& chain);

signals:
    void pluginsChanged();
    // A slot's descriptor, enabled flag or loop target was set: the chain views
    // redraw their loop brackets.
    void chainChanged();

private:
    void pluginsDidChange(const Slots& previous);
    void keepLoopTargetsValid();

    Slots plugins_;
};
