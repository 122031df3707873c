/*
 * Turns a descriptor into a backend. A module source is built here, while a hosted one needs a
 * maker registered for its format and a check that accepts the descriptor, so both must be
 * installed before the first hosted load. Plain makers are wrapped into stateful ones when they
 * are registered, which leaves a single path for hosted loads. The makers, the check and the
 * give-up handler are process-wide and have no lock.
 */
#include "chain/PluginBackendFactory.h"

#include "chain/ModuleBackend.h"
#include "core/RenderThreadPool.h"

#include <QCoro/QCoroFuture>

#include <map>
#include <variant>

namespace {

std::map<PluginDescriptor::Format, StatefulPluginBackendMaker>& makers()
{
    // Built on first use, so a maker can be registered even while other static objects are still
    // being initialised.
    static std::map<PluginDescriptor::Format, StatefulPluginBackendMaker> registered;
    return registered;
}

// A plain maker's backend, given its saved state on the main thread.
QCoro::Task<MadePluginBackend> makeThenLoadState(PluginBackendMaker maker, PluginDescriptor descriptor,
    SavedStateReader state)
{
    // Named before it is awaited: g++ 12 destroys a co_await expression's temporaries twice.
    QCoro::Task<std::shared_ptr<PluginBackend>> making = maker(std::move(descriptor));
    MadePluginBackend made;
    made.backend = co_await std::move(making);
    // Without a backend the state is not even decoded; makePluginBackend turns the missing backend
    // into an error. When the reader gives no bytes, stateAccepted stays none.
    if (made.backend && state) {
        if (const std::optional<QByteArray> bytes = state())
            made.stateAccepted = made.backend->loadState(*bytes);
    }
    co_return made;
}

// A built-in module, its saved state decoded and read on a render thread as a
// hosted plug-in's is where its instance is made: a document may hold a state
// of hundreds of megabytes.
QCoro::Task<MadePluginBackend> makeModuleBackend(ModuleType type, SavedStateReader state)
{
    const std::shared_ptr<ModuleBackend> backend = ModuleBackend::make(type);
    MadePluginBackend made { backend, std::nullopt };
    if (!state)
        co_return made;
    // Outer none: nothing to load; inner none: the state was refused.
    using Read = std::optional<std::optional<ParameterValues>>;
    // The worker gets only the reader and the definitions. The backend is not touched there and
    // receives its values after the await.
    QFuture<Read> reading = RenderThreadPool::run([state = std::move(state), definitions = backend->definitions()]() -> Read {
        const std::optional<QByteArray> bytes = state();
        if (!bytes)
            return std::nullopt;
        return ModuleBackend::readState(definitions, *bytes);
    });
    Read read = co_await reading;
    // No bytes leave the outer optional empty and stateAccepted none. Refused bytes give an inner
    // none, so stateAccepted is false and the module keeps the values it was made with. Accepted
    // bytes give true, and the values are handed over.
    if (read) {
        made.stateAccepted = read->has_value();
        if (*read)
            backend->takeValues(std::move(**read));
    }
    co_return made;
}

HostedPluginCheck& hostedPluginCheck()
{
    static HostedPluginCheck check;
    return check;
}

HostedLoadGivenUpHandler& hostedLoadGivenUpHandler()
{
    static HostedLoadGivenUpHandler handler;
    return handler;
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
    // An empty maker must not reach the wrapper below: the lambda around it would count as a
    // maker, so the format would look registered and fail only when the empty function was called.
    if (!maker) {
        registerStatefulPluginBackendMaker(format, {});
        return;
    }
    registerStatefulPluginBackendMaker(format, [maker = std::move(maker)](PluginDescriptor descriptor, SavedStateReader state) {
        return makeThenLoadState(maker, std::move(descriptor), std::move(state));
    });
}

void registerStatefulPluginBackendMaker(PluginDescriptor::Format format, StatefulPluginBackendMaker maker)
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

void setHostedLoadGivenUpHandler(HostedLoadGivenUpHandler handler)
{
    hostedLoadGivenUpHandler() = std::move(handler);
}

QCoro::Task<std::shared_ptr<PluginBackend>> makePluginBackend(PluginDescriptor descriptor)
{
    // An empty reader means no state is loaded, so dropping stateAccepted here loses nothing.
    QCoro::Task<MadePluginBackend> making = makePluginBackend(std::move(descriptor), SavedStateReader {});
    MadePluginBackend made = co_await std::move(making);
    co_return std::move(made.backend);
}

QCoro::Task<MadePluginBackend> makePluginBackend(PluginDescriptor descriptor, SavedStateReader state)
{
    if (const auto* moduleType = std::get_if<ModuleType>(&descriptor.source)) {
        QCoro::Task<MadePluginBackend> making = makeModuleBackend(*moduleType, std::move(state));
        co_return co_await std::move(making);
    }

    // The format follows from what the source holds, not from descriptor.format: a VST3Source goes
    // to the vst3 maker even if the format field still has its default, module.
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
    const StatefulPluginBackendMaker maker = found->second;
    // The descriptor is passed as a copy because the give-up handler below still needs it after
    // the await.
    QCoro::Task<MadePluginBackend> making = maker(descriptor, std::move(state));
    MadePluginBackend made;
    try {
        made = co_await std::move(making);
    } catch (const PluginLoadGivenUp& givenUp) {
        // A copy: the handler may replace itself.
        if (const HostedLoadGivenUpHandler handler = hostedLoadGivenUpHandler())
            handler(descriptor, givenUp.what());
        // A bare throw keeps the exception's own type, so callers can still tell a load given up
        // from other failures.
        throw;
    }
    // A maker may also end without throwing and without a backend. With this test, a hosted load
    // that returns has one.
    if (!made.backend)
        throw PluginBackendError("The plug-in could not be loaded.");
    co_return made;
}
