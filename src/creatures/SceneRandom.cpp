#include "creatures/SceneRandom.h"

#include "core/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The top 53 bits of a word: every double in the result is equally likely.
constexpr int mantissaBits = 53;
constexpr double mantissaSteps = static_cast<double>((uint64_t { 1 } << mantissaBits) - 1);

uint64_t mantissaDraw()
{
    return systemRandom().next64() >> (64 - mantissaBits);
}

} // namespace

double uniformClosed(double lo, double hi)
{
    const double unit = static_cast<double>(mantissaDraw()) / mantissaSteps;
    return std::clamp(lo + (hi - lo) * unit, std::min(lo, hi), std::max(lo, hi));
}

double uniformHalfOpen(double lo, double hi)
{
    const double unit = std::ldexp(static_cast<double>(mantissaDraw()), -mantissaBits);
    const double value = lo + (hi - lo) * unit;
    // Rounding may land on hi itself when the span is wide.
    return value < hi ? value : std::nextafter(hi, lo);
}
