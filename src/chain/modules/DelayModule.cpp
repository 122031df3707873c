/*
 * Lists the delay's three parameters; the 2 s ceiling on Time matches the length DelayStream sizes
 * its lines for.
 */
#include "chain/modules/DelayModule.h"

std::vector<ParameterDefinition> delayParameterDefinitions()
{
    return {
        makeParameter("Time", "s", 0.01, 2, 0.3, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Feedback", "%", 0, 1, 0.3, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Dry/Wet", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
    };
}
