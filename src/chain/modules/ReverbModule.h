#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The reverb module's parameter table. "Size" fixes the comb lengths for a whole
// render, so it takes no modulation.
std::vector<ParameterDefinition> reverbParameterDefinitions();
