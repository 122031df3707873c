#pragma once

#include "chain/ParameterDefinition.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The twelve built-in effect modules. The raw value is the persisted form (project
// documents and the catalogue's "mod:" identifiers keep it).
enum class ModuleType {
    chorus,
    delay,
    filter,
    phaser,
    flanger,
    eq,
    reverse,
    pitch,
    amplitude,
    reverb,
    stretch,
    granular,
};

// Every type, in ordinal order.
const std::array<ModuleType, 12>& allModuleTypes();

std::string_view rawValue(ModuleType type);

// Exact, case-sensitive match against the raw values; any other text gives none.
std::optional<ModuleType> moduleTypeFromRawValue(std::string_view text);

// The raw value with its first letter in upper case; "EQ" for the EQ.
std::string displayName(ModuleType type);

// The type's parameter table, built afresh on each call, in row order. A row's
// position is its numeric parameter identifier; hidden rows keep their position.
// Safe on any thread.
std::vector<ParameterDefinition> parameterDefinitions(ModuleType type);
