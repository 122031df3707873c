#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The amplitude module's parameter table.
std::vector<ParameterDefinition> amplitudeParameterDefinitions();
