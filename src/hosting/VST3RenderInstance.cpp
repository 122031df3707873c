/*
 * Takes a plug-in host from the pool, brings it to one job's settings, feeds it the job's audio in
 * pieces and hands it back at the end. The steps in the factory build on each other: state, then
 * touched values, then the job's moves, and only then the modulation bases. When modulation is
 * active, processing queues fresh parameter values ahead of each piece. The destructor picks the
 * host's last stop: the pool, or a permanent store if the job abandoned it.
 */
#include "hosting/VST3RenderInstance.h"

#include "core/HostDiagnostics.h"
#include "core/ParameterMutation.h"
#include "core/RenderContext.h"
#include "engine/PluginRenderError.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/VST3RenderJobSource.h"

#include <algorithm>

namespace {

using Steinberg::Vst::ParamID;

// The bridge takes 32-bit parameter identifiers: the low half of the job's.
ParamID bridgeID(uint64_t parameterID)
{
    // Identifiers that differ only in their upper half reach the same parameter: 0x100000002 and
    // 0x2 both give 2.
    return static_cast<ParamID>(parameterID & 0xFFFFFFFFu);
}

// Holds an instance that stopped answering until the process ends, so that
// nothing calls it again: releasing it would stop and terminate the plug-in.
void keepUntouchedForever(std::shared_ptr<VST3PluginHost> host)
{
    static std::mutex lock;
    // Allocated and never deleted, because a plain static vector would be destroyed at process
    // exit and let go of the hosts it holds.
    static auto* kept = new std::vector<std::shared_ptr<VST3PluginHost>>;
    const std::lock_guard guard(lock);
    kept->push_back(std::move(host));
}

int64_t latencyOf(const VST3PluginHost& host)
{
    // A negative latency counts as none: -32 gives 0, while 64 stays 64.
    return std::max<int64_t>(host.latencySamples(), 0);
}

} // namespace

std::unique_ptr<VST3RenderInstance> VST3RenderInstance::make(const VST3RenderJobSource& source,
    const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation,
    std::map<uint64_t, double>& movedValues, Failure& failure)
{
    // Tested before the check-out, so this failure has no instance to give back.
    if (!source.componentState()) {
        failure = Failure::noComponentState;
        return nullptr;
    }
    const std::shared_ptr<VST3RenderPool>& pool = source.pool();
    VST3RenderPool::Instance taken = pool->checkOut();
    if (!taken.host) {
        failure = Failure::noInstance;
        return nullptr;
    }
    // The check-out may have spent a while making an instance, so a cancel is looked for before
    // the state load. No VST3RenderInstance owns the host yet, so it has to be checked in by hand
    // before the throw.
    if (RenderContext::isCancelled()) {
        pool->checkIn(std::move(taken));
        throw RenderCancelled();
    }
    VST3PluginHost& host = *taken.host;
    const RenderContext::PluginCall settingUp;

    // Every job starts from the editor instance's state with the plug-in's running
    // state cleared, new instance or kept one, so that nothing of an earlier job
    // (a value still gliding, a tail, a latency) reaches its first block. A kept
    // instance stays prepared: the state load pauses it, deactivating it, and
    // activates it again after the load, which clears its running state just as
    // the preparation of a new instance starts it afresh.
    if (!host.loadComponentState(*source.componentState())) {
        pool->checkIn(std::move(taken));
        failure = Failure::stateRefused;
        return nullptr;
    }
    host.switchBypassOff();
    for (const auto& [id, value] : source.touchedValues())
        host.setNormalizedValue(value, id);

    // Cleared only once the early returns are passed: after a failure the caller's map still holds
    // what it held before.
    movedValues.clear();
    for (const uint64_t id : parameterIDs) {
        // The starting value is read back from the host, so it reflects the state and touched
        // values set above. The result is limited to the normalized range 0 to 1.
        const double value = mutateValue(host.normalizedValueForParameter(bridgeID(id)), deviation, 0, 1);
        host.setNormalizedValue(value, bridgeID(id));
        movedValues[id] = value;
    }

    std::shared_ptr<ModulationRuntime> runtime;
    if (!modulation.items.empty()) {
        // Read after the moves, so that modulation swings around the moved values. Several items
        // for one parameter share a single entry.
        std::map<uint64_t, double> bases;
        for (const ParameterModulation& item : modulation.items)
            bases[item.parameterID] = host.normalizedValueForParameter(bridgeID(item.parameterID));
        runtime = std::make_shared<ModulationRuntime>(modulation, bases);
    }
    return std::make_unique<VST3RenderInstance>(std::move(taken), pool, std::move(runtime));
}

VST3RenderInstance::VST3RenderInstance(VST3RenderPool::Instance instance, std::shared_ptr<VST3RenderPool> pool,
    std::shared_ptr<ModulationRuntime> modulation)
    : instance_(std::move(instance))
    , pool_(std::move(pool))
    , modulation_(std::move(modulation))
{
}

VST3RenderInstance::~VST3RenderInstance()
{
    // The acquire pairs with the release in abandon(), which may run on another thread. An
    // abandoned host must not reach the pool, where a later job would call it.
    if (abandoned_.load(std::memory_order_acquire))
        keepUntouchedForever(std::move(instance_.host));
    else
        pool_->checkIn(std::move(instance_));
}

ModulationRuntime* VST3RenderInstance::activeModulation() const
{
    // The pointer is borrowed from modulation_ and is valid only while this object lives.
    return modulation_ && !modulation_->setup().items.empty() ? modulation_.get() : nullptr;
}

bool VST3RenderInstance::prepareNow(double sampleRate, std::string* failure)
{
    VST3PluginHost::Error error;
    // An instance kept prepared alike stays as its state load left it.
    if (!instance_.host->prepareWithSampleRate(sampleRate, blockFrames, &error)) {
        if (failure)
            *failure = error.message;
        return false;
    }
    prepared_ = true;
    return true;
}

void VST3RenderInstance::prepare(double sampleRate, double tempo)
{
    const RenderContext::PluginCall preparing;
    VST3PluginHost& host = *instance_.host;
    host.setTempo(tempo);
    // Stays empty when the preparation fails, which also wipes the latency of an earlier one;
    // latencyFrames then asks the host instead.
    std::optional<int64_t> latency;
    if (prepareNow(sampleRate, nullptr)) {
        host.resetTransport();
        latency = latencyOf(host);
    }
    // Locked only for the store, so a thread asking for the latency does not wait while the
    // plug-in prepares.
    std::lock_guard guard(latencyLock_);
    preparedLatency_ = latency;
}

void VST3RenderInstance::ensurePrepared(double sampleRate, std::optional<double> tempo)
{
    const RenderContext::PluginCall preparing;
    VST3PluginHost& host = *instance_.host;
    // Both tests are needed: a pooled host can still be prepared from an earlier job, perhaps at
    // another rate, and prepared_ tells whether this job did it.
    if (prepared_ && host.isPrepared())
        return;
    if (HostDiagnostics::isEnabled())
        HostDiagnostics::logCategory("threading",
            host.pluginName() + ": prepared on a render thread (the caller did not call prepareToRender)");
    if (tempo)
        host.setTempo(*tempo);
    // Unlike prepare, this path records no latency, so latencyFrames goes on asking the host.
    std::string failure;
    if (!prepareNow(sampleRate, &failure))
        throw VST3PluginHostFailure(failure);
}

int64_t VST3RenderInstance::latencyFrames() const
{
    {
        std::lock_guard guard(latencyLock_);
        if (preparedLatency_)
            return *preparedLatency_;
    }
    const RenderContext::PluginCall asking;
    return latencyOf(*instance_.host);
}

void VST3RenderInstance::moveAgain(const std::map<uint64_t, double>& bases, const std::vector<uint64_t>& parameterIDs,
    double deviation)
{
    const RenderContext::PluginCall moving;
    VST3PluginHost& host = *instance_.host;
    host.resetProcessing();
    for (const uint64_t id : parameterIDs) {
        // A parameter without a base is skipped and gets no new value here.
        const auto base = bases.find(id);
        if (base == bases.end())
            continue;
        const double value = mutateValue(base->second, deviation, 0, 1);
        host.setNormalizedValue(value, bridgeID(id));
        if (modulation_)
            modulation_->setBase(id, value);
    }
}

void VST3RenderInstance::queueModulatedValues(int64_t position, double sampleRate)
{
    const ModulationRuntime* modulation = activeModulation();
    if (!modulation)
        return;
    // Refills the shared values_ buffer, one reason why only one thread at a time may process.
    modulation->values(position, sampleRate, values_);
    for (const auto& [id, value] : values_)
        instance_.host->queueParameterChange(value, bridgeID(id));
}

void VST3RenderInstance::processPieces(int64_t position, int64_t frames,
    const std::function<bool(int64_t, int32_t)>& process, double sampleRate)
{
    const bool modulated = activeModulation() != nullptr;
    int64_t offset = 0;
    while (offset < frames) {
        // Without modulation, 10000 frames go as 4096, 4096 and 1808; with it, 300 frames go as
        // 128, 128 and 44. The cap also keeps the piece within the int32_t it is cast to. Zero
        // frames call nothing.
        int64_t piece = std::min<int64_t>(frames - offset, blockFrames);
        if (modulated) {
            queueModulatedValues(position + offset, sampleRate);
            piece = std::min<int64_t>(piece, modulationStepFrames);
        }
        bool processed = false;
        {
            const RenderContext::PluginCall processing;
            processed = process(offset, static_cast<int32_t>(piece));
        }
        // Pieces before the failing one have already been processed, and the throw does not undo
        // them.
        if (!processed)
            throw PluginRenderError::renderFailed();
        offset += piece;
    }
}
