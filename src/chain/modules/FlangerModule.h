#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The flanger module's parameter table.
std::vector<ParameterDefinition> flangerParameterDefinitions();
