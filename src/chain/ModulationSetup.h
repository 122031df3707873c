#pragma once

#include "chain/LFOCurve.h"

#include <cstdint>
#include <vector>

// One parameter following one curve.
struct ParameterModulation {
    uint64_t parameterID = 0;
    // A copy of the curve that drives the parameter.
    LFOCurve curve;
    // −1…1 in normalised units.
    double amount = 0;
    // Maps the curve's 0…1 onto −1…1.
    bool isBipolar = false;

    bool operator==(const ParameterModulation&) const = default;
};

// The modulations handed to a render job: at most one item per parameter, and the
// tempo that synced curves run at.
struct ModulationSetup {
    std::vector<ParameterModulation> items;
    // A quarter note at the project tempo; 0.5 s is 120 beats per minute.
    double quarterNoteSeconds = 0.5;

    bool operator==(const ModulationSetup&) const = default;
};
