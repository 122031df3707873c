/*
 * Builds the stretch module's parameter table, whose names stretchSettings looks up as strings and
 * whose Mode choices stand in the order of StretchMode's raw values 0 to 3.
 */
#include "chain/modules/StretchModule.h"

std::vector<ParameterDefinition> stretchParameterDefinitions()
{
    return {
        makeChoiceParameter("Mode", { "Spectral", "Vocoder", "Granular", "Beats" }, 0, trackedByDefault),
        makeParameter("Stretch", "x", 0.1, 1000, 4, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeParameter("Window", "ms", 10, 3000, 100, std::nullopt, logarithmic | trackedByDefault),
        makeParameter("Smear", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Stereo Width", "%", 0, 1, 0.7, std::nullopt, modulatable | trackedByDefault),
    };
}
