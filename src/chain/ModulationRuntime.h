#pragma once

#include "chain/ModulationSetup.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// Evaluates a modulation setup at any sample position of a render, around each
// parameter's base value. One per render job or module render.
//
// `values` runs on render threads while `setBase` may be called from a job's
// mutation step on another thread; the lock guards only the bases and is held
// only while they are copied.
class ModulationRuntime {
public:
    using Value = std::pair<uint64_t, double>;

    // Bases in normalised units; a parameter without an entry has base 0.
    ModulationRuntime(ModulationSetup setup, const std::map<uint64_t, double>& bases);

    const ModulationSetup& setup() const { return setup_; }

    // (parameter identifier, modulated normalised value) per setup item, in item
    // order, at a frame position from the start of the render. Called on a render thread.
    std::vector<Value> values(int64_t position, double sampleRate) const;
    // The same into `out`, reusing its room: allocates nothing once `out` has held a
    // result. Called on a render thread.
    void values(int64_t position, double sampleRate, std::vector<Value>& out) const;

    // Moves the base the curve swings around. A value that is not finite is refused.
    // Safe on any thread.
    void setBase(uint64_t parameterID, double normalizedValue);

private:
    ModulationSetup setup_;
    mutable std::mutex lock_;
    // One base per setup item (only items' bases are ever read).
    std::vector<double> itemBases_;
};

// The curve's period in seconds for a quarter note of that length (infinite when
// the rate in hertz is not above 0).
double modulationPeriodSeconds(const LFOCurve& curve, double quarterNoteSeconds);
