#include "chain/PluginBackendFactory.h"

#include "chain/ModuleBackend.h"

#include <map>
#include <variant>

namespace {

std::map<PluginDescriptor::Format, PluginBackendMaker>& makers()
{
    static std::map<PluginDescriptor::Format, PluginBackendMaker> registered;
    return registered;
}

HostedPluginCheck& hostedPluginCheck()
{
    static HostedPluginCheck check;
    return check;
}

std::string unavailableMessage(PluginDescriptor::Format format)
{
    if (format == PluginDescriptor::Format::au)
        return "Audio Units can't be loaded: Audio Unit hosting is not available.";
    return "VST3 plug-ins can't be loaded: VST3 hosting is not available.";
}

} // namespace

void registerPluginBackendMaker(PluginDescriptor::Format format, PluginBackendMaker maker)
{
    if (format == PluginDescriptor::Format::module)
        return;
    if (maker)
        makers()[format] = std::move(maker);
    else
        makers().erase(format);
}

void setHostedPluginCheck(HostedPluginCheck check)
{
    hostedPluginCheck() = std::move(check);
}

QCoro::Task<std::shared_ptr<PluginBackend>> makePluginBackend(PluginDescriptor descriptor)
{
    if (const auto* moduleType = std::get_if<ModuleType>(&descriptor.source))
        co_return ModuleBackend::make(*moduleType);

    const PluginDescriptor::Format format = std::holds_alternative<PluginDescriptor::AudioUnitSource>(descriptor.source)
        ? PluginDescriptor::Format::au
        : PluginDescriptor::Format::vst3;
    const auto found = makers().find(format);
    if (found == makers().end())
        throw PluginBackendError(unavailableMessage(format));
    const HostedPluginCheck& check = hostedPluginCheck();
    if (!check || !check(descriptor))
        throw PluginBackendError("\"" + descriptor.name + "\" was not loaded: it is not a plug-in from the checked plug-in list.");

    // A copy: the maker may be replaced while the backend is being made.
    const PluginBackendMaker maker = found->second;
    std::shared_ptr<PluginBackend> backend = co_await maker(std::move(descriptor));
    if (!backend)
        throw PluginBackendError("The plug-in could not be loaded.");
    co_return backend;
}
