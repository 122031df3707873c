#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The pitch module's parameter table. "Coarse" is offered but not lit by default.
std::vector<ParameterDefinition> pitchParameterDefinitions();
