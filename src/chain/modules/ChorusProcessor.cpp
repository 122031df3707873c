#include "chain/modules/ChorusProcessor.h"

#include "chain/modules/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace {

// The slowest sweep, in hertz.
constexpr double lowestRate = 1e-4;

float clampedUnit(double value)
{
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

} // namespace

AudioBufferPtr processChorus(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& amount,
    const ParameterCurve& feedback, const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    const int channels = input->channelCount();
    const int64_t frames = input->frameLength();
    const auto sampleRate = static_cast<float>(input->sampleRate());

    // The sweep stays within 9…21 ms, so the line never wraps onto itself.
    const int64_t length = truncatedFrames(std::ceil(0.021f * sampleRate)) + 4;
    const auto lineLength = static_cast<float>(length);
    std::vector<DelayLine> lines;
    try {
        lines.assign(static_cast<size_t>(channels), DelayLine(length));
    } catch (const std::exception&) {
        return input;
    }

    const bool modulatedRate = hasPoints(rate);
    const float constantRate = std::max(static_cast<float>(lowestRate), static_cast<float>(rate.constant));
    const float centre = 0.015f * sampleRate;
    double phase = 0;

    double values[delayBlockFrames];
    float delay[delayBlockFrames];
    float feedbackGain[delayBlockFrames];
    float mixGain[delayBlockFrames];
    for (int64_t first = 0; first < frames; first += delayBlockFrames) {
        const auto count = static_cast<int>(std::min<int64_t>(delayBlockFrames, frames - first));

        // The sweep is shared by every channel, so it is worked out once per frame.
        float angle[delayBlockFrames];
        if (modulatedRate) {
            readCurveBlock(rate, first, count, values);
            for (int k = 0; k < count; ++k) {
                phase += std::max(lowestRate, values[k]) / static_cast<double>(sampleRate);
                angle[k] = static_cast<float>(phase * 2 * std::numbers::pi);
            }
        } else {
            for (int k = 0; k < count; ++k)
                angle[k] = constantRate * 6.283185f * static_cast<float>(first + k) / sampleRate;
        }
        readCurveBlock(amount, first, count, values);
        for (int k = 0; k < count; ++k) {
            const float depth = clampedUnit(values[k]) * 6 / 1000 * sampleRate;
            delay[k] = centre + std::sin(angle[k]) * depth;
        }
        readGainBlock(feedback, first, count, 0, 1, feedbackGain);
        for (int k = 0; k < count; ++k)
            feedbackGain[k] *= 0.9f;
        readGainBlock(mix, first, count, 0, 1, mixGain);

        for (int c = 0; c < channels; ++c) {
            DelayLine& line = lines[static_cast<size_t>(c)];
            line.runModulated(input->channel(c) + first, output->channel(c) + first, feedbackGain, mixGain, count,
                [&](int k, int64_t write) {
                    float position = static_cast<float>(write) - delay[k];
                    // fmod leaves anything already inside (−length, length) as it is.
                    if (!(position > -lineLength && position < lineLength))
                        position = std::fmod(position, lineLength);
                    if (position < 0)
                        position += lineLength;
                    // position − index is exact in single precision.
                    return position;
                });
        }
    }
    return output;
}
