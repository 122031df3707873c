#pragma once

#include "chain/ParameterDefinition.h"

#include <array>
#include <vector>

// The EQ module's parameter table: eight bands of four rows each ("n Freq",
// "n Gain", "n Q", "n Type"), band n at rows 4(n − 1) to 4(n − 1) + 3.
std::vector<ParameterDefinition> eqParameterDefinitions();

// The four rows of one band. The band index counts from 0 and must lie in 0…7; any
// other index gives no rows. The band's default type comes from its index.
std::vector<ParameterDefinition> eqBandParameterDefinitions(int bandIndex, double defaultFrequency);

// Each band's default frequency in hertz and default "Type" choice, band 1 first:
// a low shelf, two bells and a high shelf, then four bands that are off.
inline constexpr std::array<double, 8> eqDefaultFrequencies { 100, 500, 2000, 8000, 250, 1000, 4000, 12000 };
inline constexpr std::array<double, 8> eqDefaultTypes { 2, 1, 1, 3, 0, 0, 0, 0 };
