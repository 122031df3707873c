#include "chain/modules/PhaserProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/ParameterDefinition.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>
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

// The all-pass coefficient of every frame of a block for channel `channel`. Each
// function runs over the whole block at once (see VectorMath.h).
void allPassCoefficients(PhaserBlock& block, int count, int channel, double sampleRate, double* coefficient)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    const double offset = 0.25 * channel;
    double* values = block.scratch;
    for (int i = 0; i < blockFrames; ++i)
        values[i] = twoPi * (block.phase[i] + offset);
    sineOf(values, count);
    // The sweep: up to two octaves either way.
    for (int i = 0; i < blockFrames; ++i) {
        const double depth = block.depth[i];
        values[i] = values[i] * 2 * (depth < 0 ? 0.0 : depth > 1 ? 1.0 : depth);
    }
    twoToThe(values, count);
    // limitedFrequency, written out so that it vectorises.
    const double nyquistLimit = 0.45 * sampleRate;
    const double lowLimit = nyquistLimit < 20 ? nyquistLimit : 20.0;
    for (int i = 0; i < blockFrames; ++i) {
        const double f = block.frequency[i] * values[i];
        const double bounded = f > 20 ? (f < nyquistLimit ? f : nyquistLimit) : lowLimit;
        values[i] = std::numbers::pi * bounded / sampleRate;
    }
    tangentOf(values, count);
    for (int i = 0; i < blockFrames; ++i)
        coefficient[i] = (values[i] - 1) / (values[i] + 1);
}

template <int Lanes, int Stages>
struct PhaserState {
    double s[Stages][Lanes] = {};
    // The chain's output at the previous frame.
    double y[Lanes] = {};
};

template <int Lanes, int Stages>
void phaserBlock(const float* const* in, float* const* out, int64_t first, int count, const PhaserBlock& block,
    const double (&coefficient)[Lanes][blockFrames], PhaserState<Lanes, Stages>& state)
{
    PhaserState<Lanes, Stages> st = state;
    for (int i = 0; i < count; ++i) {
        const double fb = std::clamp(block.feedback[i], -0.95, 0.95);
        const double mix = std::clamp(block.mix[i], 0.0, 1.0);
        for (int l = 0; l < Lanes; ++l) {
            const double a = coefficient[l][i];
            const double input = in[l][first + i];
            double x = input + fb * st.y[l];
            for (int stage = 0; stage < Stages; ++stage) {
                const double y = a * x + st.s[stage][l];
                st.s[stage][l] = x - a * y;
                x = y;
            }
            st.y[l] = x;
            out[l][first + i] = static_cast<float>(mix * x + (1 - mix) * input);
        }
    }
    state = st;
}

// `firstChannel` is the index of the first lane's channel: it sets each lane's
// quarter-cycle offset.
template <int Lanes, int Stages>
void phaserChannels(const float* const* in, float* const* out, int64_t frames, int firstChannel,
    const PhaserCurves& curves, double sampleRate)
{
    PhaserState<Lanes, Stages> state;
    PhaserBlock block;
    double coefficient[Lanes][blockFrames] = {};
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
        for (int l = 0; l < Lanes; ++l)
            allPassCoefficients(block, count, firstChannel + l, sampleRate, coefficient[l]);
        phaserBlock<Lanes, Stages>(in, out, first, count, block, coefficient, state);
    }
}

template <int Stages>
void phaserBuffer(const AudioBuffer& input, AudioBuffer& output, const PhaserCurves& curves)
{
    const int64_t frames = input.frameLength();
    int c = 0;
    for (; c + 1 < input.channelCount(); c += 2) {
        const float* in[2] = { input.channel(c), input.channel(c + 1) };
        float* out[2] = { output.channel(c), output.channel(c + 1) };
        phaserChannels<2, Stages>(in, out, frames, c, curves, input.sampleRate());
    }
    if (c < input.channelCount()) {
        const float* in[1] = { input.channel(c) };
        float* out[1] = { output.channel(c) };
        phaserChannels<1, Stages>(in, out, frames, c, curves, input.sampleRate());
    }
}

} // namespace

AudioBufferPtr processPhaser(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& frequency, const ParameterCurve& feedback, const ParameterCurve& mix, double stages)
{
    if (!hasFloatChannelData(input))
        return input;
    AudioBufferPtr output = makeProcessorOutput(*input);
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
