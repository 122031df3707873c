#pragma once

#include "chain/ModulationRuntime.h"
#include "hosting/audiounit/AUParameterScale.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AudioUnit;
class AudioUnitParameterTree;

// The LFO modulation of one Audio Unit render: the curves around each modulated
// parameter's base, and each parameter's scale to turn the modulated normalised
// values into the unit's own.
struct AUModulationContext {
    std::shared_ptr<ModulationRuntime> runtime;
    std::map<uint64_t, AUParameterScale> scales;

    // Keeps the modulations of parameters the tree has (bases: their current
    // values, normalised); none without a tree or when nothing is kept.
    static std::optional<AUModulationContext> make(const ModulationSetup& setup, const AudioUnitParameterTree* tree);

    // Whether there is anything to schedule.
    bool isActive() const { return runtime && !runtime->setup().items.empty(); }

    // Schedules the modulated value of every parameter with a scale at a frame
    // position of the render, effective at once. `values` is room reused from call
    // to call. Rendering thread.
    void scheduleValues(AudioUnit& unit, int64_t position, double sampleRate,
        std::vector<ModulationRuntime::Value>& values) const;
};
