// PluginModuleInstance: the loaded plug-in's state as a preset file.

#include "chain/PluginModuleInstance.h"

#include "chain/PluginBackend.h"

std::optional<std::string> PluginModuleInstance::presetFileExtension() const
{
    if (!backend_ || !descriptor_)
        return std::nullopt;
    switch (descriptor_->format) {
    case PluginDescriptor::Format::au:
        return "aupreset";
    case PluginDescriptor::Format::vst3:
        return "vstpreset";
    case PluginDescriptor::Format::module:
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> PluginModuleInstance::presetData() const
{
    // Nothing of the slot is read after the await: it may be gone by then.
    const std::optional<std::string> extension = presetFileExtension();
    const std::shared_ptr<PluginBackend> backend = backend_;
    if (!backend || !extension)
        co_return std::nullopt;
    if (*extension == "vstpreset")
        co_return co_await backend->vstPresetData();
    co_return co_await backend->auPresetData();
}
