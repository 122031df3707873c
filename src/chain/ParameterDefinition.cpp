/*
 * Converts parameter values to and from 0…1 positions, builds table rows and hashes them.
 * denormalize maps a position with unsnappedValue, snaps it with constrain and, for a row without
 * a step, searches the neighbouring doubles for one that normalises back exactly. The conversions
 * tolerate an empty or reversed range by treating the lower bound as the only value.
 */
#include "chain/ParameterDefinition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Of the doubles around `estimate`, the one in range whose position is exactly
// `position`, the shortest in decimal when several are; else `estimate`.
double valueAtExactly(const ParameterDefinition& definition, double position, double estimate)
{
    // The conversions round, so the value they give may sit a few doubles
    // beside the one that normalises to `position` exactly; the doubles that
    // do form a short run around it.
    constexpr int reach = 8;
    // Stepping from infinity or comparing with NaN could not find a match, so the estimate is
    // returned as it is.
    if (!std::isfinite(estimate) || !std::isfinite(position))
        return estimate;
    const double lower = definition.range.lowerBound;
    const double upper = std::max(lower, definition.range.upperBound);
    double candidate = estimate;
    // Moves eight doubles below the estimate; the loop after it then tries 17 candidates, up to
    // eight above.
    for (int step = 0; step < reach; ++step)
        candidate = std::nextafter(candidate, -std::numeric_limits<double>::infinity());
    double best = estimate;
    int bestLength = std::numeric_limits<int>::max();
    for (int step = 0; step <= 2 * reach; ++step, candidate = std::nextafter(candidate, std::numeric_limits<double>::infinity())) {
        // The comparison is exact on purpose: a tolerance would accept a neighbour that does not
        // convert back to the same position.
        if (candidate < lower || candidate > upper || definition.normalize(candidate) != position)
            continue;
        char text[32];
        const int length = static_cast<int>(std::to_chars(text, text + sizeof text, candidate).ptr - text);
        // The shortest text favours the value a person would have typed, such as 1000 over
        // 999.9999999999999. Among equal lengths the one nearest the estimate wins.
        if (length < bestLength || (length == bestLength && std::abs(candidate - estimate) < std::abs(best - estimate))) {
            best = candidate;
            bestLength = length;
        }
    }
    return best;
}

} // namespace

double ParameterDefinition::normalize(double value) const
{
    const double lower = range.lowerBound;
    const double upper = range.upperBound;
    // Also catches reversed and NaN bounds, and keeps the divisions below from dividing by zero.
    if (!(lower < upper))
        return 0;
    const double clamped = std::clamp(value, lower, upper);
    // Equal ratios take equal distances: in a range of 20 to 20000, the value 200 gives log 10 /
    // log 1000, about 0.333.
    if (usesLogarithmicScale())
        return std::log(clamped / lower) / std::log(upper / lower);
    return (clamped - lower) / (upper - lower);
}

double ParameterDefinition::unsnappedValue(double position) const
{
    const double lower = range.lowerBound;
    const double upper = range.upperBound;
    const double p = std::clamp(position, 0.0, 1.0);
    const double value = usesLogarithmicScale() ? lower * std::pow(upper / lower, p) : lower + p * (upper - lower);
    // Rounding in pow can land just outside the range. The inner max keeps the bounds ordered,
    // which std::clamp requires.
    return std::clamp(value, lower, std::max(lower, upper));
}

double ParameterDefinition::constrain(double value) const
{
    const double lower = range.lowerBound;
    const double upper = std::max(lower, range.upperBound);
    double v = std::clamp(value, lower, upper);
    if (step && *step > 0) {
        // Steps count from the lower bound, not from zero: with a lower bound of 1 and a step of
        // 2, 4.2 gives 1.6 steps, rounds to 2 and becomes 5.
        v = lower + roundHalfAwayFromZero((v - lower) / *step) * *step;
        // Needed when the range is not a whole number of steps: in 0 to 1 with step 0.6, the value
        // 1 rounds to two steps, 1.2, and is brought back to 1.
        v = std::clamp(v, lower, upper);
    }
    return v;
}

double ParameterDefinition::denormalize(double position) const
{
    const double value = constrain(unsnappedValue(position));
    // A stepped value must stay on its grid, so the search among neighbouring doubles is left to
    // continuous rows.
    if (step && *step > 0)
        return value;
    return valueAtExactly(*this, position, value);
}

ParameterDefinition makeParameter(std::string name, std::string unit, double lowerBound, double upperBound,
    double defaultValue, std::optional<double> step, unsigned flags)
{
    ParameterDefinition definition;
    // The id is copied before the name is moved from; swapping these two lines would leave the id
    // unspecified.
    definition.id = name;
    definition.name = std::move(name);
    definition.unit = std::move(unit);
    definition.range = { lowerBound, upperBound };
    definition.defaultValue = defaultValue;
    definition.step = step;
    definition.isLogarithmic = (flags & logarithmic) != 0;
    definition.isModulatable = (flags & modulatable) != 0;
    definition.isTrackedByDefault = (flags & trackedByDefault) != 0;
    definition.isHidden = (flags & hidden) != 0;
    return definition;
}

ParameterDefinition makeChoiceParameter(std::string name, std::vector<std::string> choices, double defaultValue,
    unsigned flags)
{
    // Converted to double before the subtraction, so an empty list gives -1 instead of a wrapped
    // unsigned size. Three choices give a range of 0 to 2.
    const auto highest = static_cast<double>(choices.size()) - 1;
    ParameterDefinition definition
        = makeParameter(std::move(name), {}, 0, highest, defaultValue, 1.0, flags & ~unsigned { modulatable });
    definition.choices = std::move(choices);
    return definition;
}

double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

namespace {

// Mixes the running seed into itself, so the same values in another order give a different result.
void combine(size_t& seed, size_t value)
{
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

// Covers the same fields as the defaulted equality, so equal definitions hash alike. A field added
// here must also take part in equality, or that rule breaks.
size_t std::hash<ParameterDefinition>::operator()(const ParameterDefinition& definition) const noexcept
{
    size_t seed = 0;
    const std::hash<std::string> text;
    const std::hash<double> number;
    combine(seed, text(definition.id));
    combine(seed, text(definition.name));
    combine(seed, text(definition.unit));
    combine(seed, number(definition.range.lowerBound));
    combine(seed, number(definition.range.upperBound));
    combine(seed, number(definition.defaultValue));
    // Optional fields hash their presence first, so an absent step is told apart from a step of 0.
    combine(seed, definition.step.has_value());
    if (definition.step)
        combine(seed, number(*definition.step));
    combine(seed, definition.isLogarithmic);
    combine(seed, definition.choices.has_value());
    if (definition.choices) {
        combine(seed, definition.choices->size());
        for (const std::string& choice : *definition.choices)
            combine(seed, text(choice));
    }
    combine(seed, definition.isModulatable);
    combine(seed, definition.decimals.has_value());
    if (definition.decimals)
        combine(seed, std::hash<int>()(*definition.decimals));
    combine(seed, definition.isTrackedByDefault);
    combine(seed, definition.isHidden);
    return seed;
}
