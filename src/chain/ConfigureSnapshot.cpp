#include "chain/ConfigureSnapshot.h"

#include <cmath>

namespace {

// A step of exactly 0.0001 does not count; the slack keeps the binary rounding
// of such a step (0.2501 − 0.25 is a hair above 0.0001) from making it count.
constexpr double threshold = 0.0001 + 1e-12;

} // namespace

bool ConfigureSnapshot::differs(uint64_t parameterID, double value) const
{
    const auto found = values.find(parameterID);
    return found != values.end() && std::abs(found->second - value) > threshold;
}
