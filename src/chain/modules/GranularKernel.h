#pragma once

#include <cstddef>
#include <vector>

namespace GranularProcessor {

// A windowed-sinc interpolation kernel for reading a source at fractional,
// pitch-shifted positions: a Blackman-windowed sinc whose cutoff is the Nyquist
// frequency for ratios up to 1 and Nyquist / ratio above, so grains read faster
// than the source do not alias.
//
// The kernel is tabulated for 512 fractional offsets between two source frames
// (plus the offset 1 as the upper neighbour of the last row), so reading a sample
// costs one dot product of `taps` coefficients, interpolated between two rows.
// Immutable once built; shared between threads without locking.
class Kernel {
public:
    static constexpr int rowCount = 513;
    static constexpr int fractionSteps = 512;

    // The kernel for a ratio of source frames read per output frame.
    explicit Kernel(double ratio);

    // Taps on each side of the read position.
    int half = 0;
    // 2 × half.
    int taps = 0;
    // Row length in the table: `taps` rounded up to a multiple of 8, so a row is read
    // in whole vectors; the coefficients past `taps` are 0.
    int stride = 0;
    // rowCount rows of `stride` coefficients, row i for the fractional offset i / 512;
    // every row sums to 1. Coefficient j weighs the source frame j − (half − 1)
    // frames from the frame below the read position.
    std::vector<float> table;

    const float* row(int index) const
    {
        return table.data() + static_cast<size_t>(index) * static_cast<size_t>(stride);
    }
};

// The kernels come in steps of 1/16 octave of ratio, rounded up to the wider one,
// keyed 0 (ratio 1, also used for every ratio at or below 1 and whenever
// antiAlias is off) to 80 (ratio 32, five octaves up, 512 taps).
constexpr int maximumKernelKey = 80;
constexpr int maximumKernelHalf = 256;

// The cache key of a read at `ratio`.
int kernelKey(bool antiAlias, double ratio);

// The shared kernel for a read at `ratio`, from a process-wide cache that builds
// each key once, under its lock, and keeps it until the process ends.
// Safe on any thread; called on render threads.
const Kernel& kernel(bool antiAlias, double ratio);

} // namespace GranularProcessor
