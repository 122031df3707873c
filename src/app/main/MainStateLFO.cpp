// MainState: the list of parameters the LFO curves move, rebuilt from the slots.

#include "app/main/MainState.h"

#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

#include <string>

namespace {

void appendConnections(
    std::vector<LFOConnection>& connections, const std::shared_ptr<PluginModuleInstance>& slot, const std::string& slotText)
{
    const std::string pluginName = slot->displayName();
    for (const TrackedParameter& parameter : slot->trackedParameters()) {
        if (!parameter.lfoIndex)
            continue;
        // Weak, so that the LFO panel keeps no removed slot alive; cutting the
        // connection of a slot that is gone does nothing.
        const std::weak_ptr<PluginModuleInstance> weakSlot = slot;
        const uint64_t parameterID = parameter.id;
        connections.push_back({ *parameter.lfoIndex, slotText, pluginName, parameter.name, parameterID,
            [weakSlot, parameterID] {
                if (const std::shared_ptr<PluginModuleInstance> live = weakSlot.lock())
                    live->tracking().setLFOIndex(std::nullopt, parameterID);
            } });
    }
}

} // namespace

void MainState::rebuildLFOConnections()
{
    std::vector<LFOConnection> connections;
    int position = 1;
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_->plugins())
        appendConnections(connections, slot, std::to_string(position++));
    appendConnections(connections, instrument_, "Instrument");
    appendConnections(connections, samplerPitch_, "Sampler");
    lfoState_->setConnections(std::move(connections));
}
