// MainState: what the plug-in picker sheets list, and what a choice or a
// dismissal of the effect picker does to its target slot.

#include "app/main/MainState.h"

#include "catalogue/PluginCatalogue.h"
#include "chain/PluginModuleInstance.h"

std::vector<PluginDescriptor> MainState::pluginPickerDescriptors(PluginDescriptor::Kind kind) const
{
    if (!pickerDescriptors_)
        return availablePluginDescriptors(kind);
    std::vector<PluginDescriptor> descriptors = pickerDescriptors_(kind);
    sortPluginDescriptorsByName(descriptors);
    return descriptors;
}

void MainState::pickPlugin(PluginDescriptor descriptor)
{
    const std::shared_ptr<PluginModuleInstance> slot = pluginPickerTarget_;
    if (!slot)
        return;
    // The sheet closes at once; the row shows the load until it ends.
    startDetached(loadPickedPlugin(slot, std::move(descriptor)), QStringLiteral("loading the plugin"), &failureNotices_);
    setSelectedModuleID(slot->id());
    setPluginPickerTarget(nullptr);
}

void MainState::cancelPluginPicker()
{
    setPluginPickerTarget(nullptr);
}

QCoro::Task<> MainState::loadPickedPlugin(std::shared_ptr<PluginModuleInstance> slot, PluginDescriptor descriptor)
{
    co_await slot->load(std::move(descriptor), true);
}
