/*
 * Adds a uniform random offset to a value and folds any overshoot back inside the bounds.
 */
#include "core/ParameterMutation.h"

#include "core/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

double mutateValue(double value, double deviation, double lower, double upper)
{
    constexpr uint64_t steps = uint64_t { 1 } << 53;
    const double clampedDeviation = std::isfinite(deviation) ? std::clamp(deviation, 0.0, 1.0) : 0.0;
    const double span = (upper - lower) * clampedDeviation;
    const uint64_t k = systemRandom().uniformInclusive(steps);
    // k = 0 gives -span, k = 2^52 gives 0.
    const double r = k == steps ? span : -span + 2.0 * span * std::ldexp(static_cast<double>(k), -53);
    double v = value + r;
    // With upper 10, 12 comes back as 8.
    if (v > upper)
        v = upper - (v - upper);
    if (v < lower)
        v = lower + (lower - v);
    // Catches a value that started outside the bounds.
    return std::clamp(v, lower, upper);
}
