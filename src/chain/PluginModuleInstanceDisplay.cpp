// PluginModuleInstance: the slot's title and the texts and facts its views show.

#include "chain/PluginModuleInstance.h"

#include "chain/ParameterDefinition.h"
#include "chain/PluginBackend.h"

#include <cmath>

std::string PluginModuleInstance::displayName() const
{
    if (descriptor_)
        return descriptor_->name;
    if (missingPluginData_ && missingPluginData_->identityName)
        return "Missing: " + *missingPluginData_->identityName;
    return "Choose Plugin…";
}

std::string PluginModuleInstance::displayValue(uint64_t parameterID) const
{
    if (backend_) {
        if (std::optional<std::string> text = backend_->displayString(parameterID); text && !text->empty())
            return *text;
    }
    double value = backend_ ? backend_->normalizedValue(parameterID).value_or(0) : 0;
    if (!std::isfinite(value))
        value = 0;
    return std::to_string(static_cast<long long>(roundHalfAwayFromZero(value * 100))) + "%";
}

bool PluginModuleInstance::hasPluginEditor() const
{
    if (!descriptor_ || descriptor_->format == PluginDescriptor::Format::module)
        return false;
    return backend_ ? backend_->hasEditor() : true;
}

bool PluginModuleInstance::isAudioUnit() const
{
    return descriptor_ && descriptor_->format == PluginDescriptor::Format::au;
}
