/*
 * Builds a one-entry table; gain is in decibels, so 0 leaves samples unchanged.
 */
#include "chain/modules/AmplitudeModule.h"

std::vector<ParameterDefinition> amplitudeParameterDefinitions()
{
    return {
        makeParameter("Gain", "dB", -48, 24, 0, std::nullopt, modulatable | trackedByDefault),
    };
}
