#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"
#include "core/RenderContext.h"

#include <cstdint>
#include <type_traits>
#include <vector>

// What the built-in module processors share. Called on a render thread.

// A new buffer with the input's channel count, frame capacity, frame length and
// sample rate, for the processor to write every frame up to the length (the room
// past it is silent); null when it cannot be made: no input, no positive, finite
// sample rate or no memory (the caller then hands the input back unprocessed).
AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input);

// The same with `frames` frames of both capacity and length, every one of them for
// the processor to write.
AudioBufferPtr makeProcessorOutput(const AudioBufferPtr& input, int64_t frames);

// The processors look at their render's cancel (RenderContext) once every this
// many frames, so that a cancelled render stops within about this much sound.
inline constexpr int64_t cancelCheckFrames = 8192;

// Throws RenderCancelled when `frame` is a multiple of cancelCheckFrames and the
// render was cancelled: a loop calls it with the frame (or the first frame of
// the block, blocks of a power of two) it is about to render.
inline void stopAtCancel(int64_t frame)
{
    if (frame % cancelCheckFrames == 0)
        RenderContext::throwIfCancelled();
}

// A module's stream (its process(input, output, frames)) over every channel of
// `input` into `output`, the whole length at once.
template <typename Stream>
void streamWhole(Stream& stream, const AudioBuffer& input, AudioBuffer& output)
{
    std::vector<const float*> in;
    std::vector<float*> out;
    for (int c = 0; c < input.channelCount(); ++c) {
        in.push_back(input.channel(c));
        out.push_back(output.channel(c));
    }
    stream.process(in.data(), out.data(), input.frameLength());
}

// Whether the curve moves: it has modulation points to read.
inline bool hasPoints(const ParameterCurve& curve)
{
    return curve.points && !curve.points->empty();
}

// values[i] = curve.value(first + i) for i in 0…count − 1, with the curve's own
// arithmetic but without its per-frame search: a block of per-frame parameter
// values, so that the sample loops read plain arrays. Frames are never negative.
// Allocates nothing.
void readCurveBlock(const ParameterCurve& curve, int64_t first, int count, double* values);

// A frame count truncated toward zero: 0 for anything that is not a positive
// number, and a count too large for memory held at 2^62 (so that allocating it
// fails cleanly instead of the conversion overflowing).
int64_t truncatedFrames(double frames);

// A filter or sweep frequency bounded for the filter and the phaser: above 20 Hz it
// is held at or below 0.45 × the sample rate; at or below 20 Hz (or not a number)
// it becomes 20 Hz, or 0.45 × the sample rate when that is lower still.
inline double limitedFrequency(double frequency, double sampleRate)
{
    const double nyquistLimit = 0.45 * sampleRate;
    const double lowLimit = nyquistLimit < 20 ? nyquistLimit : 20.0;
    if (frequency > 20)
        return frequency < nyquistLimit ? frequency : nyquistLimit;
    return lowLimit;
}

// Two channels side by side, one in each lane: the filter and the phaser run the
// recursions of a pair of channels together. Each lane goes through exactly the
// arithmetic a channel alone would, so results do not depend on the pairing.
using DoublePair = double __attribute__((vector_size(16)));

// The samples of the lanes' channels at `frame`: one channel for double, two for
// DoublePair.
template <typename Value>
inline Value loadLanes(const float* const* channels, int64_t frame)
{
    if constexpr (std::is_same_v<Value, DoublePair>)
        return DoublePair { channels[0][frame], channels[1][frame] };
    else
        return channels[0][frame];
}

inline void storeLanes(float* const* channels, int64_t frame, double value)
{
    channels[0][frame] = static_cast<float>(value);
}

inline void storeLanes(float* const* channels, int64_t frame, DoublePair value)
{
    channels[0][frame] = static_cast<float>(value[0]);
    channels[1][frame] = static_cast<float>(value[1]);
}

// Whether the processor has fused multiply-add instructions. Recursions whose
// speed is bound by the latency of a chain of multiplies and adds have a second
// build of their loop for such processors (marked FUSED_MULTIPLY_ADD_BUILD), where
// the compiler fuses a product and a sum into one instruction with one rounding:
// half the latency. The two builds differ by a rounding of double precision, far
// below what a sample keeps.
#if defined(__x86_64__)
inline const bool hasFusedMultiplyAdd = (__builtin_cpu_init(), __builtin_cpu_supports("fma"));
#define FUSED_MULTIPLY_ADD_BUILD [[gnu::target("fma")]]
#else
inline constexpr bool hasFusedMultiplyAdd = false;
#define FUSED_MULTIPLY_ADD_BUILD
#endif

// Calls process.operator()<Value>(in, out, firstChannel) for the input's channels
// two at a time (Value DoublePair) and for the last of an odd count alone (Value
// double), with the matching channels of `output`.
template <typename Process>
void inChannelPairs(const AudioBuffer& input, AudioBuffer& output, Process&& process)
{
    int c = 0;
    for (; c + 1 < input.channelCount(); c += 2) {
        const float* in[2] = { input.channel(c), input.channel(c + 1) };
        float* out[2] = { output.channel(c), output.channel(c + 1) };
        process.template operator()<DoublePair>(in, out, c);
    }
    if (c < input.channelCount()) {
        const float* in[1] = { input.channel(c) };
        float* out[1] = { output.channel(c) };
        process.template operator()<double>(in, out, c);
    }
}
