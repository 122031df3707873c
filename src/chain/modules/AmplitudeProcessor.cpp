#include "chain/modules/AmplitudeProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int blockFrames = 256;

float factorAt(float factor, int64_t) { return factor; }
float factorAt(const float* factors, int64_t j) { return factors[j]; }

// Samples this many at a time: `out` may be `in` itself, and a run read whole
// before it is written lets the compiler use vector code either way.
constexpr int runFrames = 8;

// out[j] = factors[j] × in[j], or factor × in[j] for one factor.
template <typename Factor>
void scaleRun(const float* in, float* out, int64_t frames, Factor factor)
{
    int64_t j = 0;
    for (; j + runFrames <= frames; j += runFrames) {
        float run[runFrames];
        for (int r = 0; r < runFrames; ++r)
            run[r] = factorAt(factor, j + r) * in[j + r];
        std::copy_n(run, runFrames, out + j);
    }
    for (; j < frames; ++j)
        out[j] = factorAt(factor, j) * in[j];
}

} // namespace

AmplitudeStream::AmplitudeStream(int channels, const ParameterCurve& gain)
    : gain_(gain)
    , channels_(std::max(channels, 0))
    , steadyFactor_(static_cast<float>(std::pow(10.0, gain.constant / 20)))
{
}

void AmplitudeStream::process(const float* const* input, float* const* output, int64_t frames)
{
    if (hasPoints(gain_))
        scaleAlongCurve(input, output, frames);
    else
        scaleSteadily(input, output, frames);
}

void AmplitudeStream::scaleSteadily(const float* const* input, float* const* output, int64_t frames)
{
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        const int64_t count = std::min(cancelCheckFrames - position_ % cancelCheckFrames, frames - done);
        for (int c = 0; c < channels_; ++c)
            scaleRun(input[c] + done, output[c] + done, count, steadyFactor_);
        position_ += count;
        done += count;
    }
}

// One factor per frame from the curve's decibels; the factors are worked out once
// per block and shared by every channel.
void AmplitudeStream::scaleAlongCurve(const float* const* input, float* const* output, int64_t frames)
{
    double decibels[blockFrames];
    float factors[blockFrames];
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        // Blocks end where the whole sound's blocks end.
        const auto count = static_cast<int>(std::min<int64_t>(blockFrames - position_ % blockFrames, frames - done));
        readCurveBlock(gain_, position_, count, decibels);
        for (int i = 0; i < count; ++i)
            decibels[i] /= 20;
        tenToThe(decibels, count);
        for (int i = 0; i < count; ++i)
            factors[i] = static_cast<float>(decibels[i]);
        for (int c = 0; c < channels_; ++c)
            scaleRun(input[c] + done, output[c] + done, count, static_cast<const float*>(factors));
        position_ += count;
        done += count;
    }
}

AudioBufferPtr applyGain(const AudioBufferPtr& input, const ParameterCurve& gain)
{
    if (!hasFloatChannelData(input))
        return input;
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    AmplitudeStream stream(input->channelCount(), gain);
    streamWhole(stream, *input, *output);
    return output;
}
