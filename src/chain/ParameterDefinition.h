#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Lowest and highest value of a parameter, both included.
struct ParameterRange {
    double lowerBound = 0;
    double upperBound = 1;

    bool operator==(const ParameterRange&) const = default;
};

// One parameter of a built-in module: one row of its module's table. The row's
// position in the table is its numeric parameter identifier. A plain value; its
// conversions are safe on any thread.
struct ParameterDefinition {
    std::string id;
    std::string name;
    // Selects the display format; empty when the parameter has no unit.
    std::string unit;
    ParameterRange range;
    double defaultValue = 0;
    // When present and above 0, values snap to the lower bound plus a whole multiple of it.
    std::optional<double> step;
    // Only in force when the lower bound is above 0.
    bool isLogarithmic = false;
    // A choice parameter: the value is the index of the chosen entry.
    std::optional<std::vector<std::string>> choices;
    bool isModulatable = false;
    // Decimals of the signed "st", "oct" and "ct" display format.
    std::optional<int> decimals;
    bool isTrackedByDefault = false;
    // Internal state: never listed, never evolved, but stored and restored.
    bool isHidden = false;

    bool operator==(const ParameterDefinition&) const = default;

    bool usesLogarithmicScale() const { return isLogarithmic && range.lowerBound > 0; }

    // The 0…1 position of a value over the whole range (0 for an empty range).
    double normalize(double value) const;
    // The value at a 0…1 position: clamped, mapped, snapped to the step, clamped
    // again. Exact both ways for a parameter without a step: the position of a
    // value converts back to that value (a default converted to the knob's
    // scale and back is the default, 1000 and not 999.9999999999999), and a
    // position that some value has converts back to itself, so values read
    // from a document are written back unchanged.
    double denormalize(double position) const;
    // A value clamped into the range and snapped to the step.
    double constrain(double value) const;
    // The value at a 0…1 position without snapping (modulation moves stepped rows continuously).
    double unsnappedValue(double position) const;
};

// A module's parameter values keyed by parameter name (which equals its id).
using ParameterValues = std::map<std::string, double, std::less<>>;

// Flags for building table rows.
enum ParameterFlag : unsigned {
    logarithmic = 1u << 0,
    modulatable = 1u << 1,
    trackedByDefault = 1u << 2,
    hidden = 1u << 3,
};

// A continuous or stepped row whose id and name are both `name`.
ParameterDefinition makeParameter(std::string name, std::string unit, double lowerBound, double upperBound,
    double defaultValue, std::optional<double> step, unsigned flags);

// A choice row: step 1, range 0 to the number of choices minus 1, no unit, never modulatable.
ParameterDefinition makeChoiceParameter(std::string name, std::vector<std::string> choices, double defaultValue,
    unsigned flags);

// Rounds to the nearest whole number, halves away from zero.
double roundHalfAwayFromZero(double value);

template <>
struct std::hash<ParameterDefinition> {
    size_t operator()(const ParameterDefinition& definition) const noexcept;
};
