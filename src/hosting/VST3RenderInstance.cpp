#include "hosting/VST3RenderInstance.h"

#include "core/HostDiagnostics.h"
#include "core/ParameterMutation.h"
#include "engine/PluginRenderError.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/VST3RenderPool.h"

#include <algorithm>

namespace {

// The bridge takes 32-bit parameter identifiers: the low half of the job's.
Steinberg::Vst::ParamID bridgeID(uint64_t parameterID)
{
    return static_cast<Steinberg::Vst::ParamID>(parameterID & 0xFFFFFFFFu);
}

int64_t latencyOf(const VST3PluginHost& host)
{
    return std::max<int64_t>(host.latencySamples(), 0);
}

} // namespace

std::unique_ptr<VST3RenderInstance> VST3RenderInstance::make(VST3PluginBackend& backend,
    const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation,
    std::map<uint64_t, double>& movedValues, Failure& failure)
{
    const std::optional<QByteArray> state = backend.editorHost()->saveComponentState();
    if (!state) {
        failure = Failure::noComponentState;
        return nullptr;
    }
    const std::shared_ptr<VST3RenderPool> pool = backend.renderPool();
    std::shared_ptr<VST3PluginHost> host = pool->checkOut();
    if (!host) {
        failure = Failure::noInstance;
        return nullptr;
    }
    if (!host->loadComponentState(*state)) {
        pool->checkIn(std::move(host));
        failure = Failure::stateRefused;
        return nullptr;
    }
    host->resetProcessing();
    host->switchBypassOff();
    backend.copyTouchedValues(*host);

    movedValues.clear();
    for (const uint64_t id : parameterIDs) {
        const double value = mutateValue(host->normalizedValueForParameter(bridgeID(id)), deviation, 0, 1);
        host->setNormalizedValue(value, bridgeID(id));
        movedValues[id] = value;
    }

    std::shared_ptr<ModulationRuntime> runtime;
    if (!modulation.items.empty()) {
        std::map<uint64_t, double> bases;
        for (const ParameterModulation& item : modulation.items)
            bases[item.parameterID] = host->normalizedValueForParameter(bridgeID(item.parameterID));
        runtime = std::make_shared<ModulationRuntime>(modulation, bases);
    }
    return std::make_unique<VST3RenderInstance>(std::move(host), pool, std::move(runtime));
}

VST3RenderInstance::VST3RenderInstance(std::shared_ptr<VST3PluginHost> host, std::shared_ptr<VST3RenderPool> pool,
    std::shared_ptr<ModulationRuntime> modulation)
    : host_(std::move(host))
    , pool_(std::move(pool))
    , modulation_(std::move(modulation))
{
}

VST3RenderInstance::~VST3RenderInstance()
{
    pool_->checkIn(host_);
}

ModulationRuntime* VST3RenderInstance::activeModulation() const
{
    return modulation_ && !modulation_->setup().items.empty() ? modulation_.get() : nullptr;
}

void VST3RenderInstance::prepare(double sampleRate, double tempo)
{
    host_->setTempo(tempo);
    std::optional<int64_t> latency;
    if (host_->prepareWithSampleRate(sampleRate, blockFrames, nullptr)) {
        host_->resetTransport();
        latency = latencyOf(*host_);
    }
    std::lock_guard guard(latencyLock_);
    preparedLatency_ = latency;
}

void VST3RenderInstance::ensurePrepared(double sampleRate, std::optional<double> tempo)
{
    if (host_->isPrepared())
        return;
    if (HostDiagnostics::isEnabled())
        HostDiagnostics::logCategory("threading",
            host_->pluginName() + ": prepared on a render thread (the caller did not call prepareToRender)");
    if (tempo)
        host_->setTempo(*tempo);
    VST3PluginHost::Error error;
    if (!host_->prepareWithSampleRate(sampleRate, blockFrames, &error))
        throw VST3PluginHostFailure(error.message);
}

int64_t VST3RenderInstance::latencyFrames() const
{
    {
        std::lock_guard guard(latencyLock_);
        if (preparedLatency_)
            return *preparedLatency_;
    }
    return latencyOf(*host_);
}

void VST3RenderInstance::moveAgain(const std::map<uint64_t, double>& bases, const std::vector<uint64_t>& parameterIDs,
    double deviation)
{
    host_->resetProcessing();
    for (const uint64_t id : parameterIDs) {
        const auto base = bases.find(id);
        if (base == bases.end())
            continue;
        const double value = mutateValue(base->second, deviation, 0, 1);
        host_->setNormalizedValue(value, bridgeID(id));
        if (modulation_)
            modulation_->setBase(id, value);
    }
}

void VST3RenderInstance::queueModulatedValues(int64_t position, double sampleRate)
{
    const ModulationRuntime* modulation = activeModulation();
    if (!modulation)
        return;
    modulation->values(position, sampleRate, values_);
    for (const auto& [id, value] : values_)
        host_->queueParameterChange(value, bridgeID(id));
}

void VST3RenderInstance::processPieces(int64_t position, int64_t frames,
    const std::function<bool(int64_t, int32_t)>& process, double sampleRate)
{
    const bool modulated = activeModulation() != nullptr;
    int64_t offset = 0;
    while (offset < frames) {
        int64_t piece = std::min<int64_t>(frames - offset, blockFrames);
        if (modulated) {
            queueModulatedValues(position + offset, sampleRate);
            piece = std::min<int64_t>(piece, modulationStepFrames);
        }
        if (!process(offset, static_cast<int32_t>(piece)))
            throw PluginRenderError::renderFailed();
        offset += piece;
    }
}
