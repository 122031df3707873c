/*
 * Builds the chorus table, whose percent entries are fractions from 0 to 1. ChorusStream turns an
 * amount of 0.5 into a sweep 3 ms either side of 15 ms.
 */
#include "chain/modules/ChorusModule.h"

std::vector<ParameterDefinition> chorusParameterDefinitions()
{
    return {
        makeParameter("Rate", "Hz", 0.05, 10, 1, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Amount", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Feedback", "%", 0, 1, 0.2, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Dry/Wet", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
    };
}
