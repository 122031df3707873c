// PluginModuleInstance: filling and emptying the slot.

#include "chain/PluginModuleInstance.h"

#include "chain/DefaultConfigurations.h"
#include "chain/PluginBackend.h"
#include "chain/PluginBackendFactory.h"

#include <QPointer>

#include <exception>

QCoro::Task<> PluginModuleInstance::load(PluginDescriptor descriptor, bool openEditor)
{
    // Named before it is awaited: g++ 12 destroys a co_await expression's temporaries twice.
    QCoro::Task<LoadOutcome> loading = load(std::move(descriptor), openEditor, SavedStateReader {});
    co_await std::move(loading);
}

QCoro::Task<PluginModuleInstance::LoadOutcome> PluginModuleInstance::load(PluginDescriptor descriptor,
    bool openEditor, SavedStateReader state, LoadGate gate)
{
    using Ending = LoadOutcome::Ending;
    // The slot may go away while the backend is being made: after the await only
    // `self` is trusted.
    const QPointer<PluginModuleInstance> self(this);
    const uint64_t tag = ++loadTag_;

    setLoading(true);
    setLoadError(std::nullopt);
    configureMode_.setActive(false);
    configureMode_.stopClickMonitor();
    if (backend_)
        backend_->removeParameterEditHandler();
    editor_.close(false);

    MadePluginBackend made;
    std::optional<std::string> failure;
    try {
        if (gate) {
            QCoro::Task<std::optional<std::string>> passing = gate();
            failure = co_await std::move(passing);
        }
        if (!failure && self && self->loadTag_ == tag) {
            QCoro::Task<MadePluginBackend> making = makePluginBackend(descriptor, std::move(state));
            made = co_await std::move(making);
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }

    if (!self || self->loadTag_ != tag) {
        // Overtaken: a later load or an unload owns the slot now. The backend made
        // here is released with this frame, on the main thread.
        co_return LoadOutcome { Ending::overtaken, std::nullopt };
    }
    if (failure) {
        setLoadError(std::move(failure));
        setLoading(false);
        co_return LoadOutcome { Ending::failed, std::nullopt };
    }
    std::shared_ptr<PluginBackend> backend = std::move(made.backend);

    setDescriptor(std::move(descriptor));
    backend_ = std::move(backend);
    markRevised();
    midi_.setInstrumentStartJudged(false);
    midi_.setSilentNoticeShown(false);
    backend_->setParameterListHandlers([slot = QPointer<PluginModuleInstance>(this)](bool titlesChanged) {
        if (slot)
            slot->tracking_.parameterListDidChange(titlesChanged);
    });

    std::vector<TrackedParameter> generic;
    for (const PluginParameterInfo& parameter : backend_->genericEditorParameters())
        generic.push_back(newTrackedParameter(parameter.id, parameter.name, parameter.isIncluded));
    tracking_.setTrackedParameters(std::move(generic));
    if (auto stored = DefaultConfigurations::trackingList(*descriptor_, *backend_))
        tracking_.setTrackedParameters(std::move(*stored));

    setEnabled(true);
    setMissingPluginData(std::nullopt);
    if (openEditor && !editor_.isOpen())
        editor_.open();
    setLoading(false);
    co_return LoadOutcome { Ending::loaded, made.stateAccepted };
}

void PluginModuleInstance::unload()
{
    // A load still under way must not fill the slot afterwards.
    ++loadTag_;
    setLoading(false);

    configureMode_.setActive(false);
    configureMode_.stopClickMonitor();
    if (backend_)
        backend_->removeParameterEditHandler();
    editor_.close(false);
    backend_.reset();
    markRevised();
    setDescriptor(std::nullopt);
    tracking_.setTrackedParameters({});
    setEnabled(false);
    setLoadError(std::nullopt);
    setMissingPluginData(std::nullopt);
}
