#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The chorus module's parameter table.
std::vector<ParameterDefinition> chorusParameterDefinitions();
