#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// One entry of a slot's tracking list: a parameter the user works with. Lit
// (`isIncluded`) when Evolve may move it; independently it may follow one of the
// LFO curves.
struct TrackedParameter {
    // The backend's parameter identifier.
    uint64_t id = 0;
    // The name the backend gave the parameter.
    std::string name;
    bool isIncluded = false;
    // 0-based index of the connected LFO curve; none when not connected.
    std::optional<int> lfoIndex;
    // Modulation depth, −1…1.
    double lfoAmount = 0.5;
    bool lfoBipolar = false;

    bool operator==(const TrackedParameter&) const = default;
};

// A new entry with the modulation settings at their defaults (no curve).
inline TrackedParameter newTrackedParameter(uint64_t id, std::string name, bool isIncluded)
{
    TrackedParameter parameter;
    parameter.id = id;
    parameter.name = std::move(name);
    parameter.isIncluded = isIncluded;
    return parameter;
}
