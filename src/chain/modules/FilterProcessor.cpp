#include "chain/modules/FilterProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace {

// Coefficients are formed once per block of this many frames.
constexpr int blockFrames = 32;

struct FilterCoefficients {
    double k = 2;
    double wLow = 1, wBand = 0, wHigh = 0;
    // Saturation drive (1 when off) and, when on, tanh of it: the level that
    // normalises the curve.
    double drive = 1, driveNormal = 1;
    double wet = 1, dry = 0;
    double a1 = 1, a2 = 0, a3 = 0;
};

FilterCoefficients filterCoefficients(double cutoff, double resonance, double mode, double drive, double mix,
    double sampleRate)
{
    FilterCoefficients c;
    const double g = std::tan(std::numbers::pi * limitedFrequency(cutoff, sampleRate) / sampleRate);
    c.k = resonance <= 0 ? 2.0 : 2.0 - 1.96 * std::min(resonance, 1.0);
    if (mode <= 0) {
        c.wLow = 1, c.wBand = 0, c.wHigh = 0;
    } else if (mode < 0.5) {
        c.wLow = 1 - 2 * mode, c.wBand = 2 * mode, c.wHigh = 0;
    } else if (mode <= 1) {
        c.wLow = 0, c.wBand = 2 - 2 * mode, c.wHigh = mode > 0.5 ? 2 * mode - 1 : 0.0;
    } else {
        c.wLow = 0, c.wBand = 0, c.wHigh = 1;
    }
    c.drive = drive <= 0 ? 1.0 : 1 + 9 * std::min(drive, 1.0);
    if (c.drive > 1) {
        c.driveNormal = c.drive;
        hyperbolicTangentOf(&c.driveNormal, 1);
    }
    c.wet = std::clamp(mix, 0.0, 1.0);
    c.dry = 1 - c.wet;
    c.a1 = 1 / (1 + g * (g + c.k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

// The integrator states of up to two stages; Value holds one lane per channel.
template <typename Value>
struct FilterState {
    Value s1[2] = {};
    Value s2[2] = {};
};

// Frames [first, first + count) (at most one block) of the lanes' channels. The
// latency of the integrators' chain bounds the speed, so there is a build for
// processors with fused multiply-add (see hasFusedMultiplyAdd).
template <typename Value, int Stages, bool Driven>
[[gnu::always_inline]] inline void filterBlock(const float* const* in, float* const* out, int64_t first, int count,
    const FilterCoefficients& c, FilterState<Value>& state)
{
    constexpr int lanes = sizeof(Value) / sizeof(double);
    // The saturated input of the block, worked out before the recursion.
    double driven[lanes][blockFrames];
    if constexpr (Driven) {
        for (int l = 0; l < lanes; ++l) {
            for (int i = 0; i < count; ++i)
                driven[l][i] = c.drive * in[l][first + i];
            hyperbolicTangentOf(driven[l], count);
            for (int i = 0; i < count; ++i)
                driven[l][i] = driven[l][i] / c.driveNormal;
        }
    }
    FilterState<Value> s = state;
    for (int i = 0; i < count; ++i) {
        const Value dry = loadLanes<Value>(in, first + i);
        Value x = dry;
        if constexpr (Driven) {
            if constexpr (lanes == 2)
                x = Value { driven[0][i], driven[1][i] };
            else
                x = driven[0][i];
        }
        for (int stage = 0; stage < Stages; ++stage) {
            Value& s1 = s.s1[stage];
            Value& s2 = s.s2[stage];
            const Value e = x - s2;
            const Value bp = c.a1 * s1 + c.a2 * e;
            const Value lp = s2 + c.a2 * s1 + c.a3 * e;
            s1 = 2 * bp - s1;
            s2 = 2 * lp - s2;
            x = c.wHigh * (x - c.k * bp - lp) + c.wBand * (c.k * bp) + c.wLow * lp;
        }
        storeLanes(out, first + i, x * c.wet + dry * c.dry);
    }
    state = s;
}

template <typename Value, int Stages, bool Driven>
FUSED_MULTIPLY_ADD_BUILD void fusedFilterBlock(const float* const* in, float* const* out, int64_t first, int count,
    const FilterCoefficients& c, FilterState<Value>& state)
{
    filterBlock<Value, Stages, Driven>(in, out, first, count, c, state);
}

template <typename Value, int Stages, bool Driven>
void plainFilterBlock(const float* const* in, float* const* out, int64_t first, int count,
    const FilterCoefficients& c, FilterState<Value>& state)
{
    filterBlock<Value, Stages, Driven>(in, out, first, count, c, state);
}

// One block (or the part of one a piece holds) of the lanes' channels: the block's
// coefficients come from the curves at its first frame of the whole sound.
template <typename Value, int Stages>
void filterPiece(const float* const* in, float* const* out, int64_t first, int count, const FilterCoefficients& c,
    FilterState<Value>& state)
{
    const bool driven = c.drive > 1;
    if (hasFusedMultiplyAdd && driven)
        fusedFilterBlock<Value, Stages, true>(in, out, first, count, c, state);
    else if (hasFusedMultiplyAdd)
        fusedFilterBlock<Value, Stages, false>(in, out, first, count, c, state);
    else if (driven)
        plainFilterBlock<Value, Stages, true>(in, out, first, count, c, state);
    else
        plainFilterBlock<Value, Stages, false>(in, out, first, count, c, state);
}

} // namespace

// The states of the channel pairs, and of the last channel of an odd count.
struct FilterStream::States {
    std::vector<FilterState<DoublePair>> pairs;
    FilterState<double> lone;
};

FilterStream::FilterStream(int channels, double sampleRate, const ParameterCurve& cutoff,
    const ParameterCurve& resonance, const ParameterCurve& mode, const ParameterCurve& drive, const ParameterCurve& mix,
    double slope)
    : cutoff_(cutoff)
    , resonance_(resonance)
    , mode_(mode)
    , drive_(drive)
    , mix_(mix)
    , sampleRate_(sampleRate)
    , channels_(std::max(channels, 0))
    , twoStages_(slope >= 0.5)
    , states_(std::make_unique<States>())
{
    states_->pairs.resize(static_cast<size_t>(channels_ / 2));
}

FilterStream::~FilterStream() = default;

void FilterStream::process(const float* const* input, float* const* output, int64_t frames)
{
    if (twoStages_)
        processStages<2>(input, output, frames);
    else
        processStages<1>(input, output, frames);
}

template <int Stages>
void FilterStream::processStages(const float* const* input, float* const* output, int64_t frames)
{
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        // Blocks end where the whole sound's blocks end, so a piece that ends
        // inside one leaves its rest to the next piece.
        const int64_t blockStart = position_ - position_ % blockFrames;
        const auto count = static_cast<int>(std::min<int64_t>(blockStart + blockFrames - position_, frames - done));
        const FilterCoefficients c = filterCoefficients(cutoff_.value(blockStart), resonance_.value(blockStart),
            mode_.value(blockStart), drive_.value(blockStart), mix_.value(blockStart), sampleRate_);
        int channel = 0;
        for (FilterState<DoublePair>& state : states_->pairs) {
            const float* in[2] = { input[channel], input[channel + 1] };
            float* out[2] = { output[channel], output[channel + 1] };
            filterPiece<DoublePair, Stages>(in, out, done, count, c, state);
            channel += 2;
        }
        if (channel < channels_)
            filterPiece<double, Stages>(input + channel, output + channel, done, count, c, states_->lone);
        position_ += count;
        done += count;
    }
}

AudioBufferPtr processFilter(const AudioBufferPtr& input, const ParameterCurve& cutoff, const ParameterCurve& resonance,
    const ParameterCurve& mode, const ParameterCurve& drive, const ParameterCurve& mix, double slope)
{
    if (!hasFloatChannelData(input))
        return input;
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    try {
        FilterStream stream(input->channelCount(), input->sampleRate(), cutoff, resonance, mode, drive, mix, slope);
        streamWhole(stream, *input, *output);
    } catch (const std::bad_alloc&) {
        return input;
    }
    return output;
}
