#pragma once

#include <cstdint>
#include <map>

// The normalised parameter values of a slot when configure mode looked last.
struct ConfigureSnapshot {
    std::map<uint64_t, double> values;

    // True when the snapshot holds the parameter and its value there differs
    // from `value` by more than 0.0001; a parameter it does not hold never differs.
    bool differs(uint64_t parameterID, double value) const;
};
