/*
 * Lists the reverb's six settings with their ranges and defaults: percentages are held as
 * fractions from 0 to 1, and the pre-delay is in milliseconds, whereas ReverbProcessor::process
 * takes seconds, so 20 here must arrive there as 0.02.
 */
#include "chain/modules/ReverbModule.h"

std::vector<ParameterDefinition> reverbParameterDefinitions()
{
    return {
        makeParameter("Pre-delay", "ms", 0, 200, 20, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Size", "%", 0, 1, 0.6, std::nullopt, trackedByDefault),
        makeParameter("Decay", "s", 0.2, 12, 2.5, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Damping", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Width", "%", 0, 1, 1, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Dry/Wet", "%", 0, 1, 0.3, std::nullopt, modulatable | trackedByDefault),
    };
}
