#include "creatures/SceneRandom.h"

#include "core/RandomSource.h"

#include <algorithm>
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
