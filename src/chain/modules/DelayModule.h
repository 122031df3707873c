#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The delay module's parameter table.
std::vector<ParameterDefinition> delayParameterDefinitions();
