#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The reverse module has no parameters.
std::vector<ParameterDefinition> reverseParameterDefinitions();
