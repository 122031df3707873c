#pragma once

#include "core/RandomSource.h"
#include "core/SplitMix64Generator.h"

#include <mutex>

// A random source that gives the same words for the same seed, for tests that
// need a random run to repeat exactly.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(uint64_t seed) : generator_(seed) { }

    uint64_t next64() override
    {
        std::lock_guard lock(mutex_);
        return generator_.next();
    }

private:
    std::mutex mutex_;
    SplitMix64Generator generator_;
};
