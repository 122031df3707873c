/*
 * Lets effect jobs take turns on one shared unit instance. `make` takes the gate, loads the state,
 * moves the parameters and passes the values it set to a new job, whose destructor gives the gate
 * back. In between, `render` runs that instance, while `mutate` and `normalizedValues` work from
 * the stored starting values, which stay fixed for the job's life.
 */
#include "hosting/audiounit/AUPluginRenderJob.h"

#include "core/ParameterMutation.h"
#include "core/RenderContext.h"
#include "hosting/audiounit/AudioUnit.h"
#include "hosting/audiounit/AudioUnitParameterTree.h"
#include "hosting/audiounit/AudioUnitOfflineRendering.h"

void AURenderInstanceGate::take()
{
    std::unique_lock guard(lock_);
    // The wait answers the predicate's value, so false means the stop came while the instance was
    // still taken; a free instance is taken even when a stop was already requested.
    if (!givenBack_.wait(guard, RenderContext::stopToken(), [this] { return !isTaken_; }))
        throw RenderCancelled();
    isTaken_ = true;
}

void AURenderInstanceGate::giveBack()
{
    {
        std::lock_guard guard(lock_);
        isTaken_ = false;
    }
    // One waiter is enough to wake, since only one can have the instance; the lock is already
    // released, so it can go straight on.
    givenBack_.notify_one();
}

std::map<uint64_t, AUParameterBase> moveRenderInstance(AudioUnit& renderAudioUnit,
    const std::optional<PropertyList::Dictionary>& state, const std::vector<uint64_t>& parameterIDs, double deviation)
{
    // Must come before the loop: each move starts from the value this state gives the parameter,
    // and loading it later could overwrite the moves.
    renderAudioUnit.setFullState(state);
    std::map<uint64_t, AUParameterBase> bases;
    const std::shared_ptr<AudioUnitParameterTree> tree = renderAudioUnit.parameterTree();
    if (!tree)
        return bases;
    for (const uint64_t id : parameterIDs) {
        AudioUnitParameter* parameter = tree->parameterWithAddress(id);
        if (!parameter)
            continue;
        const AUParameterScale scale = AUParameterScale::of(*parameter);
        const double moved = mutateValue(scale.normalize(static_cast<double>(parameter->value())), deviation, 0, 1);
        const double plain = scale.denormalize(moved);
        parameter->setValue(static_cast<float>(plain));
        bases[id] = { plain, scale };
    }
    return bases;
}

std::shared_ptr<AUPluginRenderJob> AUPluginRenderJob::make(std::shared_ptr<AudioUnit> renderAudioUnit,
    std::shared_ptr<AURenderInstanceGate> gate, const std::optional<PropertyList::Dictionary>& state,
    const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation, double tempo)
{
    gate->take();
    std::map<uint64_t, AUParameterBase> bases;
    std::optional<AUModulationContext> context;
    // No job exists yet whose destructor would give the gate back, so a failure here has to do it,
    // or later jobs would wait for the instance until cancelled.
    try {
        const RenderContext::PluginCall settingUp;
        bases = moveRenderInstance(*renderAudioUnit, state, parameterIDs, deviation);
        context = AUModulationContext::make(modulation, renderAudioUnit->parameterTree().get());
    } catch (...) {
        gate->giveBack();
        throw;
    }
    return std::make_shared<AUPluginRenderJob>(std::move(renderAudioUnit), std::move(gate), std::move(bases),
        std::move(context), tempo);
}

AUPluginRenderJob::AUPluginRenderJob(std::shared_ptr<AudioUnit> renderAudioUnit,
    std::shared_ptr<AURenderInstanceGate> gate, std::map<uint64_t, AUParameterBase> parameterBases,
    std::optional<AUModulationContext> modulation, double tempo)
    : renderAudioUnit_(std::move(renderAudioUnit))
    , gate_(std::move(gate))
    , parameterBases_(std::move(parameterBases))
    , modulation_(std::move(modulation))
    , tempo_(tempo)
{
}

AUPluginRenderJob::~AUPluginRenderJob()
{
    gate_->giveBack();
}

AudioBufferPtr AUPluginRenderJob::render(const AudioBufferPtr& input)
{
    return renderAudioUnitOffline(*renderAudioUnit_, input, modulation_ ? &*modulation_ : nullptr, tempo_);
}

std::map<uint64_t, double> AUPluginRenderJob::normalizedValues() const
{
    std::map<uint64_t, double> values;
    for (const auto& [id, base] : parameterBases_)
        values[id] = base.scale.normalize(base.value);
    return values;
}

void AUPluginRenderJob::mutate(const std::vector<uint64_t>& parameterIDs, double deviation)
{
    const RenderContext::PluginCall moving;
    const std::shared_ptr<AudioUnitParameterTree> tree = renderAudioUnit_->parameterTree();
    if (!tree)
        return;
    for (const uint64_t id : parameterIDs) {
        const auto base = parameterBases_.find(id);
        AudioUnitParameter* parameter = tree->parameterWithAddress(id);
        if (base == parameterBases_.end() || !parameter)
            continue;
        const AUParameterScale& scale = base->second.scale;
        // Draws from the stored base, not the unit's current value, so repeated calls don't drift:
        // with a base at 0.5 and deviation 0.1, a second call again draws around 0.5, wherever the
        // first one landed.
        const double plain = scale.denormalize(mutateValue(scale.normalize(base->second.value), deviation, 0, 1));
        parameter->setValue(static_cast<float>(plain));
        // The modulation runtime keeps its own base, normalised by the modulation's scale for this
        // parameter, so it has to be told of the new value too.
        if (modulation_ && modulation_->scales.contains(id))
            modulation_->runtime->setBase(id, modulation_->scales.at(id).normalize(plain));
    }
}
