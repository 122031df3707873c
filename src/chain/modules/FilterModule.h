#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The filter module's parameter table. "Mode" blends continuously: 0 low-pass,
// 0.5 band-pass, 1 high-pass.
std::vector<ParameterDefinition> filterParameterDefinitions();
