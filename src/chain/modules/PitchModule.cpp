/*
 * Builds the table of the four pitch parameters, whose shifts pitchShift adds up in semitones.
 */
#include "chain/modules/PitchModule.h"

std::vector<ParameterDefinition> pitchParameterDefinitions()
{
    ParameterDefinition coarse = makeParameter("Coarse", "st", -64, 64, 0, std::nullopt, modulatable);
    // Set on a named copy first, because the list below only takes finished definitions.
    coarse.decimals = 2;
    return {
        makeParameter("Octave", "oct", -4, 4, 0, 1.0, modulatable | trackedByDefault),
        makeParameter("Pitch", "st", -12, 12, 0, 1.0, modulatable | trackedByDefault),
        makeParameter("Fine Tune", "ct", -100, 100, 0, 1.0, modulatable | trackedByDefault),
        coarse,
    };
}
