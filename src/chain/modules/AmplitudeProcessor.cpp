#include "chain/modules/AmplitudeProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/modules/ProcessorSupport.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int blockFrames = 256;

void scaleSteadily(const float* in, float* out, int64_t frames, float factor)
{
    for (int64_t j = 0; j < frames; ++j)
        out[j] = factor * in[j];
}

// One factor per frame from the curve's decibels; the factors are worked out once
// per block and shared by every channel.
void scaleAlongCurve(const AudioBuffer& input, AudioBuffer& output, const ParameterCurve& gain)
{
    const int64_t frames = input.frameLength();
    double decibels[blockFrames];
    float factors[blockFrames];
    for (int64_t first = 0; first < frames; first += blockFrames) {
        stopAtCancel(first);
        const int count = static_cast<int>(std::min<int64_t>(blockFrames, frames - first));
        readCurveBlock(gain, first, count, decibels);
        for (int i = 0; i < count; ++i)
            decibels[i] /= 20;
        tenToThe(decibels, count);
        for (int i = 0; i < count; ++i)
            factors[i] = static_cast<float>(decibels[i]);
        for (int c = 0; c < input.channelCount(); ++c) {
            const float* in = input.channel(c) + first;
            float* out = output.channel(c) + first;
            for (int i = 0; i < count; ++i)
                out[i] = factors[i] * in[i];
        }
    }
}

} // namespace

AudioBufferPtr applyGain(const AudioBufferPtr& input, const ParameterCurve& gain)
{
    if (!hasFloatChannelData(input))
        return input;
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    if (hasPoints(gain)) {
        scaleAlongCurve(*input, *output, gain);
    } else {
        const auto factor = static_cast<float>(std::pow(10.0, gain.constant / 20));
        const int64_t frames = input->frameLength();
        for (int64_t first = 0; first < frames; first += cancelCheckFrames) {
            stopAtCancel(first);
            const int64_t count = std::min(cancelCheckFrames, frames - first);
            for (int c = 0; c < input->channelCount(); ++c)
                scaleSteadily(input->channel(c) + first, output->channel(c) + first, count, factor);
        }
    }
    return output;
}
