#pragma once

#include "core/RandomSource.h"

#include <cstdint>

// The seeded generator of the stretch and granular modules: one 64-bit word of
// state, advanced by the golden-ratio increment and mixed by the SplitMix64
// finaliser, so a seed gives the same sequence on every machine.
class SplitMix64Generator {
public:
    explicit SplitMix64Generator(uint64_t seed) : state_(seed) { }

    uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A uniform integer in [0, upperBound); upperBound must be above 0.
    uint64_t next(uint64_t upperBound)
    {
        return uniformBelow(upperBound, [this] { return next(); });
    }

    uint64_t state() const { return state_; }

private:
    uint64_t state_;
};
