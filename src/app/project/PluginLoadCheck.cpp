/*
 * Builds the callable that decides whether a plug-in may load: an empty result lets it load, a
 * string is the reason it may not. A crash refusal comes first, then the registry's verdict, with
 * a bundle check in between if the verdict asks for one.
 */
#include "app/project/PluginLoadCheck.h"

#include "app/project/CrashedPlugins.h"
#include "catalogue/PluginCatalogue.h"

#include <QPointer>

#include <variant>

namespace {

// Every argument by value: the check outlives the call that started it.
QCoro::Task<std::optional<std::string>> checkBeforeLoading(PluginDescriptor descriptor,
    QPointer<PluginRegistry> registry, ScanProgressPresenter* progress, ScanSetup setup)
{
    using Readiness = LoadVerdict::Readiness;
    if (std::optional<std::string> crashed = CrashedPlugins::shared().refusal(descriptor))
        co_return crashed;
    if (!registry)
        co_return std::string("the plugin list is gone");
    LoadVerdict verdict = loadVerdict(descriptor, *registry);
    if (verdict.readiness == Readiness::needsCheck) {
        const auto& vst3 = std::get<PluginDescriptor::VST3Source>(descriptor.source);
        progress->show();
        QCoro::Task<> checking = registry->checkBundle(vst3.bundleURL.toLocalFile(), std::move(setup));
        co_await std::move(checking);
        progress->close();
        // The registry may have been destroyed during the wait, so the weak pointer is tested
        // again before use.
        if (!registry)
            co_return std::string("the plugin list is gone");
        verdict = loadVerdict(descriptor, *registry);
    }
    switch (verdict.readiness) {
    case Readiness::ready:
        co_return std::nullopt;
    // Still unchecked after one attempt: this is reported as a failure instead of trying again.
    case Readiness::needsCheck:
        co_return std::string("it could not be checked");
    case Readiness::refused:
        break;
    }
    co_return verdict.reason;
}

} // namespace

PluginLoadCheck makePluginLoadCheck(PluginRegistry& registry, ScanProgressPresenter& progress, ScanSetup setup)
{
    return [registry = QPointer<PluginRegistry>(&registry), progress = &progress, setup = std::move(setup)](
               PluginDescriptor descriptor) {
        // The setup is copied for each check, so the callable can be used for many plug-ins.
        return checkBeforeLoading(std::move(descriptor), registry, progress, setup);
    };
}
