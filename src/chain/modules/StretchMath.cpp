#include "chain/modules/StretchMath.h"

#include <algorithm>
#include <cstring>
#include <numbers>

namespace {

// Four lanes of single precision in the compiler's portable vector type: every
// lane goes through exactly the operations a lone value would.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

constexpr Float4 splat(float value)
{
    return Float4 { value, value, value, value };
}

Float4 load(const float* source)
{
    Float4 value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

void store(Float4 value, float* destination)
{
    std::memcpy(destination, &value, sizeof value);
}

// The last 1…3 values go through the same four-lane code, padded with zeros.
Float4 loadPart(const float* source, size_t count)
{
    float lanes[4] = {};
    std::copy_n(source, count, lanes);
    return load(lanes);
}

// Four bins' real and imaginary parts, each into lanes of their own.
void loadBins(const std::complex<float>* bins, Float4& real, Float4& imaginary)
{
    // std::complex<float> is two floats, real then imaginary.
    const float* parts = reinterpret_cast<const float*>(bins);
    const Float4 low = load(parts);
    const Float4 high = load(parts + 4);
    real = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    imaginary = __builtin_shufflevector(low, high, 1, 3, 5, 7);
}

void storePart(Float4 value, float* destination, size_t count)
{
    float lanes[4];
    store(value, lanes);
    std::copy_n(lanes, count, destination);
}

Float4 atan2Of(Float4 y, Float4 x)
{
    constexpr auto pi = std::numbers::pi_v<float>;
    const Float4 absoluteX = x < 0 ? -x : x;
    const Float4 absoluteY = y < 0 ? -y : y;
    // atan of a ratio in 0…1, then unfolded by octant.
    const Int4 steep = absoluteY > absoluteX;
    const Float4 high = steep ? absoluteY : absoluteX;
    const Float4 low = steep ? absoluteX : absoluteY;
    const Float4 ratio = high > 0 ? low / high : splat(0);
    // Above tan(π/8), atan(t) = π/4 + atan((t − 1)/(t + 1)).
    const Int4 upper = ratio > 0.414213562f;
    const Float4 z = upper ? (ratio - 1) / (ratio + 1) : ratio;
    const Float4 squared = z * z;
    const Float4 series = (((8.05374449538e-2f * squared - 1.38776856032e-1f) * squared + 1.99777106478e-1f) * squared
                              - 3.33329491539e-1f)
            * squared * z
        + z;
    Float4 angle = (upper ? splat(pi / 4) : splat(0)) + series;
    angle = steep ? pi / 2 - angle : angle;
    angle = x < 0 ? pi - angle : angle;
    return y < 0 ? -angle : angle;
}

void sinCosOf(Float4 x, Float4& sine, Float4& cosine)
{
    // The nearest multiple of π/2, taken off in three parts so that the
    // remainder keeps single precision; then the quadrant picks the series.
    const Float4 scaled = x * (2 / std::numbers::pi_v<float>);
    const Int4 quarter = __builtin_convertvector(scaled + (scaled >= 0 ? splat(0.5f) : splat(-0.5f)), Int4);
    const Float4 multiple = __builtin_convertvector(quarter, Float4);
    const Float4 r
        = ((x - multiple * 1.5703125f) - multiple * 4.837512969970703125e-4f) - multiple * 7.54978995489188216e-8f;
    const Float4 r2 = r * r;
    const Float4 s = ((-1.9515295891e-4f * r2 + 8.3321608736e-3f) * r2 - 1.6666654611e-1f) * r2 * r + r;
    const Float4 c
        = ((2.443315711809948e-5f * r2 - 1.388731625493765e-3f) * r2 + 4.166664568298827e-2f) * r2 * r2 - 0.5f * r2 + 1;
    const Int4 quadrant = quarter & 3;
    sine = quadrant == 0 ? s : (quadrant == 1 ? c : (quadrant == 2 ? -s : -c));
    cosine = quadrant == 0 ? c : (quadrant == 1 ? -s : (quadrant == 2 ? -c : s));
}

} // namespace

void phasesOf(std::span<const std::complex<float>> bins, std::span<float> phases)
{
    const size_t count = std::min(bins.size(), phases.size());
    Float4 real, imaginary;
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        loadBins(bins.data() + k, real, imaginary);
        store(atan2Of(imaginary, real), phases.data() + k);
    }
    if (k < count) {
        // The last 1…3 bins padded with zeros, as loadPart pads.
        std::complex<float> lanes[4] {};
        const size_t rest = count - k;
        std::copy_n(bins.data() + k, rest, lanes);
        loadBins(lanes, real, imaginary);
        storePart(atan2Of(imaginary, real), phases.data() + k, rest);
    }
}

void sinesAndCosines(std::span<const float> angles, std::span<float> sines, std::span<float> cosines)
{
    const size_t count = std::min({ angles.size(), sines.size(), cosines.size() });
    Float4 sine, cosine;
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        sinCosOf(load(angles.data() + k), sine, cosine);
        store(sine, sines.data() + k);
        store(cosine, cosines.data() + k);
    }
    if (k < count) {
        const size_t rest = count - k;
        sinCosOf(loadPart(angles.data() + k, rest), sine, cosine);
        storePart(sine, sines.data() + k, rest);
        storePart(cosine, cosines.data() + k, rest);
    }
}
