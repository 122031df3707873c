#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The EQ module's parameter table: eight bands of four rows each ("n Freq",
// "n Gain", "n Q", "n Type"), band n at rows 4(n − 1) to 4(n − 1) + 3.
std::vector<ParameterDefinition> eqParameterDefinitions();

// The four rows of one band. The band index counts from 0 and must lie in 0…7; any
// other index gives no rows. The band's default type comes from its index.
std::vector<ParameterDefinition> eqBandParameterDefinitions(int bandIndex, double defaultFrequency);
