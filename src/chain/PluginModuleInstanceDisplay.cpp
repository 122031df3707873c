// PluginModuleInstance: the slot's title and the facts its views show.

#include "chain/PluginModuleInstance.h"

#include "chain/PluginBackend.h"

std::string PluginModuleInstance::displayName() const
{
    // A descriptor wins over a missing-plug-in record, so a slot that holds both shows the
    // descriptor's name.
    if (descriptor_)
        return descriptor_->name;
    if (missingPluginData_ && missingPluginData_->identityName)
        return isLoading_ ? *missingPluginData_->identityName : "Missing: " + *missingPluginData_->identityName;
    return "Choose Plugin…";
}

bool PluginModuleInstance::hasPluginEditor() const
{
    if (!descriptor_ || descriptor_->format == PluginDescriptor::Format::module)
        return false;
    // Before a backend exists the answer is yes for a plug-in that is not a module; only an
    // existing backend can say otherwise.
    return backend_ ? backend_->hasEditor() : true;
}

bool PluginModuleInstance::isAudioUnit() const
{
    return descriptor_ && descriptor_->format == PluginDescriptor::Format::au;
}
