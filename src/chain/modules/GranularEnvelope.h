#pragma once

#include <array>
#include <cstdint>

namespace GranularProcessor {

// The shape every grain is multiplied by. The raw values are the indices of the
// "Envelope" choice.
enum class Envelope : uint8_t {
    sineSquared = 0,
    halfSine = 1,
    trapezoid = 2,
    triangle = 3,
    roundedRect = 4,
    rampDown = 5,
    rampUp = 6,
};

// An envelope sampled at 1024 evenly spaced points from the grain's start (x = 0)
// to its end (x = 1), and the mean of the squared samples, which says how much
// power a grain keeps after shaping.
struct EnvelopeTable {
    static constexpr int size = 1024;

    std::array<float, size> values {};
    double meanSquare = 0;
};

// The envelope's value at x in 0…1. Safe on any thread.
double envelopeValue(Envelope envelope, double x);

// The table of an envelope, computed afresh. Called on a render thread.
EnvelopeTable envelopeTable(Envelope envelope);

} // namespace GranularProcessor
