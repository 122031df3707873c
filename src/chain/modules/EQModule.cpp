/*
 * Builds the EQ's rows band by band: the full table calls the one-band builder with each default
 * frequency and joins the results in band order. EQProcessor looks values up by the same names, so
 * the two must stay alike.
 */
#include "chain/modules/EQModule.h"

#include <string>

namespace {

constexpr int bandCount = static_cast<int>(eqDefaultFrequencies.size());

} // namespace

std::vector<ParameterDefinition> eqBandParameterDefinitions(int bandIndex, double defaultFrequency)
{
    // Checked first because the index also picks the default type from an array below.
    if (bandIndex < 0 || bandIndex >= bandCount)
        return {};
    const std::string number = std::to_string(bandIndex + 1);
    // EQProcessor casts the Type value to BandType, so the order of the choices must agree with
    // that enum.
    return {
        makeParameter(number + " Freq", "Hz", 20, 20000, defaultFrequency, std::nullopt,
            logarithmic | modulatable | trackedByDefault),
        makeParameter(number + " Gain", "dB", -24, 24, 0, std::nullopt, modulatable | trackedByDefault),
        makeParameter(number + " Q", "", 0.1, 18, 0.71, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeChoiceParameter(number + " Type",
            { "Off", "Bell", "Low Shelf", "High Shelf", "Notch", "Low Cut", "Low Cut 4x", "High Cut", "High Cut 4x" },
            eqDefaultTypes[static_cast<size_t>(bandIndex)], trackedByDefault),
    };
}

std::vector<ParameterDefinition> eqParameterDefinitions()
{
    std::vector<ParameterDefinition> definitions;
    definitions.reserve(bandCount * 4);
    for (int band = 0; band < bandCount; ++band) {
        for (ParameterDefinition& row : eqBandParameterDefinitions(band, eqDefaultFrequencies[static_cast<size_t>(band)]))
            definitions.push_back(std::move(row));
    }
    return definitions;
}
