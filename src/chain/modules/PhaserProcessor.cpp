#include "chain/modules/PhaserProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/ParameterDefinition.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Parameters are read into arrays this many frames at a time, so that the
// transcendental part (LFO, sweep, coefficient) runs in a loop of its own and the
// all-pass recursion in another.
constexpr int blockFrames = 128;

struct PhaserCurves {
    const ParameterCurve& rate;
    const ParameterCurve& depth;
    const ParameterCurve& frequency;
    const ParameterCurve& feedback;
    const ParameterCurve& mix;
};

// Per-frame values of one block, shared by the lanes. The element-wise loops run
// over whole blocks (a fixed trip count the compiler vectorises); entries past the
// end of a short last block hold earlier values and are never used.
struct PhaserBlock {
    double phase[blockFrames] = {};
    double depth[blockFrames] = {};
    double frequency[blockFrames] = {};
    double feedback[blockFrames] = {};
    double mix[blockFrames] = {};
    double scratch[blockFrames] = {};
};

// Two frames at a time in the element-wise loops below, one SSE register; each
// lane goes through exactly the arithmetic of one frame alone.
DoublePair loadPair(const double* values)
{
    DoublePair loaded;
    std::memcpy(&loaded, values, sizeof loaded);
    return loaded;
}

void storePair(double* values, DoublePair stored)
{
    std::memcpy(values, &stored, sizeof stored);
}

// The all-pass coefficient of every frame of a block for channel `channel`. Each
// function runs over the whole block at once (see VectorMath.h).
void allPassCoefficients(PhaserBlock& block, int count, int channel, double sampleRate, double* coefficient)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    static_assert(blockFrames % 2 == 0);
    const double offset = 0.25 * channel;
    double* values = block.scratch;
    for (int i = 0; i < blockFrames; i += 2)
        storePair(values + i, twoPi * (loadPair(block.phase + i) + offset));
    sineOf(values, count);
    // The sweep: up to two octaves either way.
    for (int i = 0; i < blockFrames; i += 2) {
        const DoublePair depth = loadPair(block.depth + i);
        const DoublePair clamped = depth < 0 ? DoublePair {} : depth > 1 ? DoublePair { 1, 1 } : depth;
        storePair(values + i, loadPair(values + i) * 2 * clamped);
    }
    twoToThe(values, count);
    // limitedFrequency, written out so that it vectorises.
    const double nyquistLimit = 0.45 * sampleRate;
    const double lowLimit = nyquistLimit < 20 ? nyquistLimit : 20.0;
    const DoublePair nyquistLimits { nyquistLimit, nyquistLimit };
    const DoublePair lowLimits { lowLimit, lowLimit };
    for (int i = 0; i < blockFrames; i += 2) {
        const DoublePair f = loadPair(block.frequency + i) * loadPair(values + i);
        const DoublePair bounded = f > 20 ? (f < nyquistLimit ? f : nyquistLimits) : lowLimits;
        storePair(values + i, std::numbers::pi * bounded / sampleRate);
    }
    tangentOf(values, count);
    for (int i = 0; i < blockFrames; i += 2) {
        const DoublePair tangent = loadPair(values + i);
        storePair(coefficient + i, (tangent - 1) / (tangent + 1));
    }
}

// Value holds one lane per channel.
template <typename Value, int Stages>
struct PhaserState {
    Value s[Stages] = {};
    // The chain's output at the previous frame.
    Value y = {};
};

// The block's frames through the all-pass chain. The chain's latency bounds the
// speed, so there is a build for processors with fused multiply-add (see
// hasFusedMultiplyAdd).
template <typename Value, int Stages>
[[gnu::always_inline]] inline void allPassBlock(const float* const* in, float* const* out, int64_t first, int count,
    const PhaserBlock& block, const double (&coefficient)[2][blockFrames], PhaserState<Value, Stages>& state)
{
    PhaserState<Value, Stages> st = state;
    for (int i = 0; i < count; ++i) {
        const double fb = std::clamp(block.feedback[i], -0.95, 0.95);
        const double mix = std::clamp(block.mix[i], 0.0, 1.0);
        Value a;
        if constexpr (std::is_same_v<Value, DoublePair>)
            a = Value { coefficient[0][i], coefficient[1][i] };
        else
            a = coefficient[0][i];
        const Value input = loadLanes<Value>(in, first + i);
        Value x = input + fb * st.y;
        for (int stage = 0; stage < Stages; ++stage) {
            const Value y = a * x + st.s[stage];
            st.s[stage] = x - a * y;
            x = y;
        }
        st.y = x;
        storeLanes(out, first + i, mix * x + (1 - mix) * input);
    }
    state = st;
}

template <typename Value, int Stages>
FUSED_MULTIPLY_ADD_BUILD void fusedAllPassBlock(const float* const* in, float* const* out, int64_t first, int count,
    const PhaserBlock& block, const double (&coefficient)[2][blockFrames], PhaserState<Value, Stages>& state)
{
    allPassBlock<Value, Stages>(in, out, first, count, block, coefficient, state);
}

// `firstChannel` is the index of the first lane's channel: it sets each lane's
// quarter-cycle offset.
template <typename Value, int Stages>
void phaserChannels(const float* const* in, float* const* out, int64_t frames, int firstChannel,
    const PhaserCurves& curves, double sampleRate)
{
    constexpr int lanes = sizeof(Value) / sizeof(double);
    PhaserState<Value, Stages> state;
    PhaserBlock block;
    double coefficient[2][blockFrames] = {};
    const bool steadyRate = !hasPoints(curves.rate);
    const double rate = curves.rate.constant;
    double accumulator = 0;
    double rates[blockFrames];
    for (int64_t first = 0; first < frames; first += blockFrames) {
        const int count = static_cast<int>(std::min<int64_t>(blockFrames, frames - first));
        if (steadyRate) {
            for (int i = 0; i < count; ++i)
                block.phase[i] = static_cast<double>(first + i) * rate / sampleRate;
        } else {
            readCurveBlock(curves.rate, first, count, rates);
            for (int i = 0; i < count; ++i) {
                accumulator += rates[i] / sampleRate;
                block.phase[i] = accumulator;
            }
        }
        readCurveBlock(curves.depth, first, count, block.depth);
        readCurveBlock(curves.frequency, first, count, block.frequency);
        readCurveBlock(curves.feedback, first, count, block.feedback);
        readCurveBlock(curves.mix, first, count, block.mix);
        for (int l = 0; l < lanes; ++l)
            allPassCoefficients(block, count, firstChannel + l, sampleRate, coefficient[l]);
        if (hasFusedMultiplyAdd)
            fusedAllPassBlock<Value, Stages>(in, out, first, count, block, coefficient, state);
        else
            allPassBlock<Value, Stages>(in, out, first, count, block, coefficient, state);
    }
}

template <int Stages>
void phaserBuffer(const AudioBuffer& input, AudioBuffer& output, const PhaserCurves& curves)
{
    inChannelPairs(input, output, [&]<typename Value>(const float* const* in, float* const* out, int firstChannel) {
        phaserChannels<Value, Stages>(in, out, input.frameLength(), firstChannel, curves, input.sampleRate());
    });
}

} // namespace

AudioBufferPtr processPhaser(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& frequency, const ParameterCurve& feedback, const ParameterCurve& mix, double stages)
{
    if (!hasFloatChannelData(input))
        return input;
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    const PhaserCurves curves { rate, depth, frequency, feedback, mix };
    // Index into 2, 4, 6, 8, 12 stages; anything below 1 (or not a number) is the first.
    const double index = roundHalfAwayFromZero(stages);
    const int choice = index >= 4 ? 4 : index >= 1 ? static_cast<int>(index) : 0;
    switch (choice) {
    case 0:
        phaserBuffer<2>(*input, *output, curves);
        break;
    case 1:
        phaserBuffer<4>(*input, *output, curves);
        break;
    case 2:
        phaserBuffer<6>(*input, *output, curves);
        break;
    case 3:
        phaserBuffer<8>(*input, *output, curves);
        break;
    default:
        phaserBuffer<12>(*input, *output, curves);
        break;
    }
    return output;
}
