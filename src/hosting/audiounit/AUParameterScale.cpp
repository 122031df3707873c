/*
 * Converts between a parameter's plain values and 0…1, clamping in both directions.
 */
#include "hosting/audiounit/AUParameterScale.h"

#include "hosting/audiounit/AudioUnitParameterTree.h"

#include <algorithm>
#include <cmath>

AUParameterScale AUParameterScale::of(const AudioUnitParameter& parameter)
{
    AUParameterScale scale;
    scale.min = static_cast<double>(parameter.minValue());
    scale.max = static_cast<double>(parameter.maxValue());
    // A logarithmic scale divides by the minimum and takes a logarithm of the ratio, so it needs a
    // minimum above 0.
    scale.isLogarithmic = (parameter.flags() & AudioUnitParameter::flagDisplayLogarithmic) != 0 && scale.min > 0;
    return scale;
}

double AUParameterScale::normalize(double value) const
{
    if (!(min < max))
        return 0;
    const double clamped = std::clamp(value, min, max);
    // From 20 to 20000, the value 200 gives log 10 / log 1000, a third.
    if (isLogarithmic)
        return std::log(clamped / min) / std::log(max / min);
    return (clamped - min) / (max - min);
}

double AUParameterScale::denormalize(double normalized) const
{
    double n = normalized;
    if (n <= 0)
        n = 0;
    else if (n > 1)
        n = 1;
    if (isLogarithmic)
        return min * std::pow(max / min, n);
    return (max - min) * n + min;
}
