#include "chain/modules/PhaserProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/ParameterDefinition.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

// The channels of one lane group over the blocks of a sound, in order.
class PhaserDetail::Lanes {
public:
    virtual ~Lanes() = default;
    // One block of at most 128 frames from frame `first` of the sound; `in` and
    // `out` point at that frame.
    virtual void block(const float* const* in, float* const* out, int64_t first, int count) = 0;
};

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
    // The coefficient (t − 1) / (t + 1) of t = tan(π f / rate) is tan(π f / rate − π/4).
    const double radiansPerHertz = std::numbers::pi / sampleRate;
    for (int i = 0; i < blockFrames; i += 2) {
        const DoublePair f = loadPair(block.frequency + i) * loadPair(values + i);
        const DoublePair bounded = f > 20 ? (f < nyquistLimit ? f : nyquistLimits) : lowLimits;
        storePair(coefficient + i, bounded * radiansPerHertz - std::numbers::pi / 4);
    }
    tangentOf(coefficient, count);
}

// Value holds one lane per channel.
template <typename Value, int Stages>
struct PhaserState {
    Value s[Stages] = {};
    // The chain's output at the previous frame.
    Value y = {};
};

// The block's frames through the all-pass chain (an even number of stages). The
// chain's latency bounds the speed, so there is a build for processors with fused
// multiply-add (see hasFusedMultiplyAdd).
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
        // Two stages at a time: the second's output a·(a·x + s0) + s1 is taken as
        // a²·x + (a·s0 + s1), whose second term does not wait for x, so the chain
        // waits for one product and sum per pair of stages instead of two.
        const Value a2 = a * a;
        for (int stage = 0; stage < Stages; stage += 2) {
            const Value s0 = st.s[stage];
            const Value s1 = st.s[stage + 1];
            const Value y0 = a * x + s0;
            const Value y1 = a2 * x + (a * s0 + s1);
            st.s[stage] = x - a * y0;
            st.s[stage + 1] = y0 - a * y1;
            x = y1;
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

// One lane group (a pair of channels, or the last of an odd count) with its
// state. `firstChannel` is the index of the first lane's channel: it sets each
// lane's quarter-cycle offset.
template <typename Value, int Stages>
class PhaserLaneGroup final : public PhaserDetail::Lanes {
public:
    PhaserLaneGroup(int firstChannel, const PhaserCurves& curves, double sampleRate)
        : firstChannel_(firstChannel)
        , curves_(curves)
        , sampleRate_(sampleRate)
    {
    }

    void block(const float* const* in, float* const* out, int64_t first, int count) override
    {
        constexpr int lanes = sizeof(Value) / sizeof(double);
        if (!hasPoints(curves_.rate)) {
            const double turnsPerFrame = curves_.rate.constant / sampleRate_;
            double frame = static_cast<double>(first);
            for (int i = 0; i < count; ++i, frame += 1)
                block_.phase[i] = frame * turnsPerFrame;
        } else {
            double rates[blockFrames];
            readCurveBlock(curves_.rate, first, count, rates);
            for (int i = 0; i < count; ++i) {
                accumulator_ += rates[i] / sampleRate_;
                block_.phase[i] = accumulator_;
            }
        }
        // A curve without points fills its row of the block once.
        for (const auto& [curve, row] : { std::pair { &curves_.depth, block_.depth },
                 std::pair { &curves_.frequency, block_.frequency }, std::pair { &curves_.feedback, block_.feedback },
                 std::pair { &curves_.mix, block_.mix } }) {
            if (hasPoints(*curve) || !isFilled_)
                readCurveBlock(*curve, first, hasPoints(*curve) ? count : blockFrames, row);
        }
        isFilled_ = true;
        for (int l = 0; l < lanes; ++l)
            allPassCoefficients(block_, count, firstChannel_ + l, sampleRate_, coefficient_[l]);
        if (hasFusedMultiplyAdd)
            fusedAllPassBlock<Value, Stages>(in, out, 0, count, block_, coefficient_, state_);
        else
            allPassBlock<Value, Stages>(in, out, 0, count, block_, coefficient_, state_);
    }

private:
    const int firstChannel_;
    const PhaserCurves curves_;
    const double sampleRate_;
    PhaserState<Value, Stages> state_;
    PhaserBlock block_;
    double coefficient_[2][blockFrames] = {};
    double accumulator_ = 0;
    bool isFilled_ = false;
};

template <int Stages>
std::vector<std::unique_ptr<PhaserDetail::Lanes>> laneGroups(
    int channels, const PhaserCurves& curves, double sampleRate)
{
    std::vector<std::unique_ptr<PhaserDetail::Lanes>> groups;
    int c = 0;
    for (; c + 1 < channels; c += 2)
        groups.push_back(std::make_unique<PhaserLaneGroup<DoublePair, Stages>>(c, curves, sampleRate));
    if (c < channels)
        groups.push_back(std::make_unique<PhaserLaneGroup<double, Stages>>(c, curves, sampleRate));
    return groups;
}

} // namespace

PhaserStream::PhaserStream(int channels, double sampleRate, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& frequency, const ParameterCurve& feedback, const ParameterCurve& mix, double stages)
    : channels_(channels)
{
    const PhaserCurves curves { rate, depth, frequency, feedback, mix };
    // Index into 2, 4, 6, 8, 12 stages; anything below 1 (or not a number) is the first.
    const double index = roundHalfAwayFromZero(stages);
    const int choice = index >= 4 ? 4 : index >= 1 ? static_cast<int>(index) : 0;
    switch (choice) {
    case 0:
        groups_ = laneGroups<2>(channels, curves, sampleRate);
        break;
    case 1:
        groups_ = laneGroups<4>(channels, curves, sampleRate);
        break;
    case 2:
        groups_ = laneGroups<6>(channels, curves, sampleRate);
        break;
    case 3:
        groups_ = laneGroups<8>(channels, curves, sampleRate);
        break;
    default:
        groups_ = laneGroups<12>(channels, curves, sampleRate);
        break;
    }
}

PhaserStream::~PhaserStream() = default;

void PhaserStream::process(const float* const* input, float* const* output, int64_t frames)
{
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        // Blocks end where the whole sound's blocks end.
        const auto count
            = static_cast<int>(std::min<int64_t>(blockFrames - position_ % blockFrames, frames - done));
        for (size_t g = 0; g < groups_.size(); ++g) {
            const auto c = static_cast<int>(2 * g);
            const float* in[2] = { input[c] + done, c + 1 < channels_ ? input[c + 1] + done : nullptr };
            float* out[2] = { output[c] + done, c + 1 < channels_ ? output[c + 1] + done : nullptr };
            groups_[g]->block(in, out, position_, count);
        }
        position_ += count;
        done += count;
    }
}

AudioBufferPtr processPhaser(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& frequency, const ParameterCurve& feedback, const ParameterCurve& mix, double stages)
{
    if (!hasFloatChannelData(input))
        return input;
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    std::vector<const float*> in;
    std::vector<float*> out;
    for (int c = 0; c < input->channelCount(); ++c) {
        in.push_back(input->channel(c));
        out.push_back(output->channel(c));
    }
    PhaserStream stream(input->channelCount(), input->sampleRate(), rate, depth, frequency, feedback, mix, stages);
    stream.process(in.data(), out.data(), input->frameLength());
    return output;
}
