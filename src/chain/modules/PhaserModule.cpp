/*
 * Builds the table of the phaser's six parameters.
 */
#include "chain/modules/PhaserModule.h"

std::vector<ParameterDefinition> phaserParameterDefinitions()
{
    // The "Stages" labels follow the order of the switch in PhaserStream, where index 0 runs 2
    // stages and index 4 runs 12, so both must change together.
    return {
        makeParameter("Rate", "Hz", 0.02, 10, 0.4, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeParameter("Depth", "%", 0, 1, 0.6, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Frequency", "Hz", 100, 8000, 800, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeParameter("Feedback", "%", -0.95, 0.95, 0.4, std::nullopt, modulatable | trackedByDefault),
        makeChoiceParameter("Stages", { "2", "4", "6", "8", "12" }, 2, trackedByDefault),
        makeParameter("Dry/Wet", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
    };
}
