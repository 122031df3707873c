#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The stretch module's parameter table.
std::vector<ParameterDefinition> stretchParameterDefinitions();
