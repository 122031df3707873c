#include "chain/modules/EQModule.h"

#include <array>
#include <string>

namespace {

constexpr int bandCount = 8;
constexpr std::array<double, bandCount> defaultFrequencies { 100, 500, 2000, 8000, 250, 1000, 4000, 12000 };
// Choice indices into the band types: low shelf, bell, bell, high shelf, then four bands off.
constexpr std::array<double, bandCount> defaultTypes { 2, 1, 1, 3, 0, 0, 0, 0 };

} // namespace

std::vector<ParameterDefinition> eqBandParameterDefinitions(int bandIndex, double defaultFrequency)
{
    if (bandIndex < 0 || bandIndex >= bandCount)
        return {};
    const std::string number = std::to_string(bandIndex + 1);
    return {
        makeParameter(number + " Freq", "Hz", 20, 20000, defaultFrequency, std::nullopt,
            logarithmic | modulatable | trackedByDefault),
        makeParameter(number + " Gain", "dB", -24, 24, 0, std::nullopt, modulatable | trackedByDefault),
        makeParameter(number + " Q", "", 0.1, 18, 0.71, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeChoiceParameter(number + " Type",
            { "Off", "Bell", "Low Shelf", "High Shelf", "Notch", "Low Cut", "Low Cut 4x", "High Cut", "High Cut 4x" },
            defaultTypes[static_cast<size_t>(bandIndex)], trackedByDefault),
    };
}

std::vector<ParameterDefinition> eqParameterDefinitions()
{
    std::vector<ParameterDefinition> definitions;
    definitions.reserve(bandCount * 4);
    for (int band = 0; band < bandCount; ++band) {
        for (ParameterDefinition& row : eqBandParameterDefinitions(band, defaultFrequencies[static_cast<size_t>(band)]))
            definitions.push_back(std::move(row));
    }
    return definitions;
}
