#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The granular module's parameter table. "Custom Notes" is a hidden 12-bit mask of
// pitch classes (bit j is semitone j above the root; 2741 is the major scale).
std::vector<ParameterDefinition> granularParameterDefinitions();
