#pragma once

#include "chain/ParameterDefinition.h"

#include <vector>

// The phaser module's parameter table.
std::vector<ParameterDefinition> phaserParameterDefinitions();
