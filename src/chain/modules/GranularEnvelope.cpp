/*
 * Computes grain envelopes over a position x from 0 to 1, and samples a chosen one into a table
 * along with its mean square.
 */
#include "chain/modules/GranularEnvelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace GranularProcessor {

namespace {

// A quarter sine squared rising from 0 to 1 over `edge` of the grain.
double softEdge(double distance, double edge)
{
    // Halfway along the edge this gives sin²(π/4) = 0.5.
    const double sine = std::sin(std::numbers::pi / 2 * distance / edge);
    return sine * sine;
}

} // namespace

double envelopeValue(Envelope envelope, double x)
{
    constexpr double pi = std::numbers::pi;
    switch (envelope) {
    case Envelope::sineSquared: {
        const double sine = std::sin(pi * x);
        return sine * sine;
    }
    case Envelope::halfSine:
        return std::sin(pi * x);
    case Envelope::trapezoid:
        // Ramps fill the first and last quarters: x = 0.1 gives 0.4.
        return std::min({ 1.0, 4 * x, 4 * (1 - x) });
    case Envelope::triangle:
        return 1 - std::abs(2 * x - 1);
    case Envelope::roundedRect: {
        const double rise = x < 0.1 ? softEdge(x, 0.1) : 1.0;
        const double fall = 1 - x < 0.1 ? softEdge(1 - x, 0.1) : 1.0;
        return std::min({ 1.0, rise, fall });
    }
    case Envelope::rampDown:
        // Without the soft edge the grain would start with a jump to full level.
        return (1 - x) * (x < 0.03 ? softEdge(x, 0.03) : 1.0);
    case Envelope::rampUp:
        return x * (1 - x < 0.03 ? softEdge(1 - x, 0.03) : 1.0);
    }
    return 0;
}

EnvelopeTable envelopeTable(Envelope envelope)
{
    EnvelopeTable table;
    double sumOfSquares = 0;
    for (int i = 0; i < EnvelopeTable::size; ++i) {
        // Dividing by size − 1 puts the last entry exactly at x = 1.
        const auto value = static_cast<float>(envelopeValue(envelope, i / double(EnvelopeTable::size - 1)));
        table.values[static_cast<size_t>(i)] = value;
        // Squares the rounded float, so the mean describes the stored values.
        sumOfSquares += double(value) * double(value);
    }
    table.meanSquare = sumOfSquares / EnvelopeTable::size;
    return table;
}

} // namespace GranularProcessor
