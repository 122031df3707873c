/*
 * Builds the filter's parameter table anew on each call; the default Resonance of 0.3 gives the
 * processor a damping of 2 − 1.96 × 0.3 = 1.412.
 */
#include "chain/modules/FilterModule.h"

std::vector<ParameterDefinition> filterParameterDefinitions()
{
    // At 0, Drive bypasses the saturation.
    return {
        makeParameter("Cutoff", "Hz", 20, 20000, 1000, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeParameter("Resonance", "%", 0, 1, 0.3, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Mode", "%", 0, 1, 0, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Drive", "%", 0, 1, 0, std::nullopt, modulatable | trackedByDefault),
        makeChoiceParameter("Slope", { "12 dB", "24 dB" }, 0, trackedByDefault),
        makeParameter("Dry/Wet", "%", 0, 1, 1, std::nullopt, modulatable | trackedByDefault),
    };
}
