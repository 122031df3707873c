#pragma once

#include "chain/ModulationSetup.h"
#include "chain/ParameterCurve.h"
#include "chain/ParameterDefinition.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Modulated curves keyed by parameter name.
using ParameterCurves = std::map<std::string, ParameterCurve, std::less<>>;

// A built-in module's modulation for one render job: the slot's setup with the
// module's table. A plain value, built on the main thread and read on render threads.
struct ModuleAutomation {
    ModulationSetup setup;
    std::vector<ParameterDefinition> definitions;

    // The curves of the modulated parameters over `frameCount` frames (one point per
    // 128 frames, two beyond the end), around the current values keyed by name.
    // Items naming no row, or a row that takes no modulation, are ignored.
    // Called on a render thread.
    ParameterCurves curves(const ParameterValues& values, int64_t frameCount, double sampleRate) const;
};

// A parameter's curve: the modulated one when there is one, else a constant curve of
// the named value (0 when the name is absent).
ParameterCurve curveForParameter(std::string_view name, const ParameterValues& values, const ParameterCurves& curves);
