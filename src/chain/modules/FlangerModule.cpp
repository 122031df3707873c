/*
 * Builds the flanger's parameter table, whose ranges fit the processor: full Depth doubles the
 * longest Delay, 10 ms, to the 20 ms its lines hold, and Feedback matches its clamp.
 */
#include "chain/modules/FlangerModule.h"

std::vector<ParameterDefinition> flangerParameterDefinitions()
{
    return {
        makeParameter("Rate", "Hz", 0.02, 10, 0.3, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeParameter("Depth", "%", 0, 1, 0.7, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Delay", "ms", 0.2, 10, 2, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Feedback", "%", -0.95, 0.95, 0.5, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Dry/Wet", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
    };
}
