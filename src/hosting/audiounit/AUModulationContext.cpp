/*
 * Connects modulation curves, which work on normalised values, with a unit that takes plain ones.
 * Making a context filters the setup down to known parameters and records a scale and a base for
 * each; scheduling then evaluates the curves at a position and converts each value back.
 */
#include "hosting/audiounit/AUModulationContext.h"

#include "hosting/audiounit/AudioUnit.h"

std::optional<AUModulationContext> AUModulationContext::make(const ModulationSetup& setup,
    const AudioUnitParameterTree* tree)
{
    if (!tree || setup.items.empty())
        return std::nullopt;
    ModulationSetup kept;
    kept.quarterNoteSeconds = setup.quarterNoteSeconds;
    AUModulationContext context;
    std::map<uint64_t, double> bases;
    for (const ParameterModulation& item : setup.items) {
        const AudioUnitParameter* parameter = tree->parameterWithAddress(item.parameterID);
        if (!parameter)
            continue;
        kept.items.push_back(item);
        const AUParameterScale scale = AUParameterScale::of(*parameter);
        context.scales[item.parameterID] = scale;
        // The base is the value at this moment, so the tree's parameters must be at their render
        // values before the context is made.
        bases[item.parameterID] = scale.normalize(static_cast<double>(parameter->value()));
    }
    if (kept.items.empty())
        return std::nullopt;
    // kept is moved from here, which is why the test for emptiness comes first.
    context.runtime = std::make_shared<ModulationRuntime>(std::move(kept), bases);
    return context;
}

void AUModulationContext::scheduleValues(AudioUnit& unit, int64_t position, double sampleRate,
    std::vector<ModulationRuntime::Value>& values) const
{
    if (!runtime || scales.empty())
        return;
    runtime->values(position, sampleRate, values);
    for (const auto& [id, value] : values) {
        const auto scale = scales.find(id);
        if (scale == scales.end())
            continue;
        // Frame offset 0 with immediate time: the caller chooses how finely the curve is followed
        // by how often it calls.
        unit.scheduleParameter(AudioUnit::eventSampleTimeImmediate, 0, id,
            static_cast<float>(scale->second.denormalize(value)));
    }
}
