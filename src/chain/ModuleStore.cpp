/*
 * Keeps the ordered chain of slots. Adding, moving and removing each build a changed copy and hand
 * it to `setPlugins`, which swaps it in, signals the change and unloads slots that dropped out.
 * Moving and removing then correct the loop targets, because these are positions and the slots
 * have shifted.
 */
#include "chain/ModuleStore.h"

#include "chain/ArrayMovingElement.h"
#include "chain/PluginModuleInstance.h"
#include "core/NotificationHub.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

ModuleStore::ModuleStore(QObject* parent)
    : QObject(parent)
{
}

ModuleStore::~ModuleStore() = default;

void ModuleStore::setPlugins(Slots plugins)
{
    // The old list is kept so that it can be compared and its dropped slots unloaded; the new one
    // is in place before any listener runs.
    Slots previous = std::move(plugins_);
    plugins_ = std::move(plugins);
    if (plugins_ != previous)
        emit pluginsChanged();
    pluginsDidChange(previous);
}

void ModuleStore::pluginsDidChange(const Slots& previous)
{
    // Compared by id, so a slot that only changed position is not unloaded.
    QSet<QUuid> staying;
    staying.reserve(static_cast<qsizetype>(plugins_.size()));
    for (const std::shared_ptr<PluginModuleInstance>& slot : plugins_)
        staying.insert(slot->id());
    for (const std::shared_ptr<PluginModuleInstance>& slot : previous) {
        if (!staying.contains(slot->id()))
            slot->unload();
    }
    NotificationHub::shared().postLfoConnectionsMayHaveChanged();
}

std::shared_ptr<PluginModuleInstance> ModuleStore::makeSlot()
{
    auto slot = std::make_shared<PluginModuleInstance>();
    // The QPointer turns null once the store is destroyed, so a slot that outlives it does nothing
    // here.
    slot->setOnChainChange([store = QPointer<ModuleStore>(this)] {
        if (store)
            emit store->chainChanged();
    });
    return slot;
}

std::shared_ptr<PluginModuleInstance> ModuleStore::addSlot()
{
    auto slot = makeSlot();
    Slots plugins = plugins_;
    plugins.push_back(slot);
    setPlugins(std::move(plugins));
    return slot;
}

std::shared_ptr<PluginModuleInstance> ModuleStore::requestAddSlot()
{
    return addSlot();
}

void ModuleStore::moveSlot(const QUuid& slotID, int destination)
{
    const auto found = std::find_if(plugins_.begin(), plugins_.end(),
        [&](const std::shared_ptr<PluginModuleInstance>& slot) { return slot->id() == slotID; });
    if (found == plugins_.end())
        return;
    setPlugins(arrayMovingElement(plugins_, found - plugins_.begin(), destination));
    keepLoopTargetsValid();
}

void ModuleStore::removeSlot(const PluginModuleInstance& slot)
{
    Slots plugins = plugins_;
    const QUuid slotID = slot.id();
    std::erase_if(plugins, [&](const std::shared_ptr<PluginModuleInstance>& entry) { return entry->id() == slotID; });
    setPlugins(std::move(plugins));
    keepLoopTargetsValid();
}

void ModuleStore::keepLoopTargetsValid()
{
    // A copy: onChainChange runs observers that may change the chain.
    const Slots plugins = plugins_;
    for (size_t index = 0; index < plugins.size(); ++index) {
        const int current = plugins[index]->loopBackTo();
        // Targets count from 1 and 0 means no loop, so the slot at index 2 may hold at most 2, the
        // slot just before it. A target of 5 there becomes 2, and the first slot can only have 0.
        const int valid = std::max(0, std::min(static_cast<int>(index), current));
        if (valid != current)
            plugins[index]->setLoopBackTo(valid);
    }
}

int ModuleStore::loopCount() const
{
    return static_cast<int>(std::count_if(plugins_.begin(), plugins_.end(),
        [](const std::shared_ptr<PluginModuleInstance>& slot) { return slot->loopBackTo() >= 1; }));
}

std::vector<ModuleStore::LoopEntry> ModuleStore::chainLoops(const Slots& chain)
{
    std::vector<LoopEntry> loops;
    for (size_t index = 0; index < chain.size(); ++index) {
        const PluginModuleInstance& slot = *chain[index];
        // Limited here without changing the slot. Index 3 with target 2 gives a loop from 3 back
        // to 1, both counted from 0.
        const int target = std::min(static_cast<int>(index), slot.loopBackTo());
        if (target <= 0)
            continue;
        const int iterations = std::min(PluginModuleInstance::effectiveIterations(slot.loopIterations()), 100);
        // A disabled or empty slot still gets its entry, with the flag false.
        loops.push_back({ ChainLoop { static_cast<int>(index), target - 1, iterations },
            slot.isEnabled() && slot.descriptor().has_value() });
    }
    return loops;
}
