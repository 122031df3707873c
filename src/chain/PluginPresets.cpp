/*
 * Names the preset file type that fits the slot's plug-in and fetches the plug-in's state in that
 * form. The extension steers both: without one, as for a module or an empty slot, there is no data
 * either.
 */
#include "chain/PluginPresets.h"

#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"

std::optional<std::string> PluginPresets::fileExtension() const
{
    const std::optional<PluginDescriptor>& descriptor = slot_.descriptor();
    if (!slot_.backend() || !descriptor)
        return std::nullopt;
    switch (descriptor->format) {
    case PluginDescriptor::Format::au:
        return "aupreset";
    case PluginDescriptor::Format::vst3:
        return "vstpreset";
    case PluginDescriptor::Format::module:
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> PluginPresets::data() const
{
    // Nothing of the slot is read after the await: it may be gone by then.
    const std::optional<std::string> extension = fileExtension();
    // This share keeps the backend alive through the await, even if the slot is emptied meanwhile.
    const std::shared_ptr<PluginBackend> backend = slot_.backend();
    if (!backend || !extension)
        co_return std::nullopt;
    if (*extension == "vstpreset")
        co_return co_await backend->vstPresetData();
    co_return co_await backend->auPresetData();
}
