#include "chain/modules/FlangerProcessor.h"

#include "chain/modules/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

AudioBufferPtr processFlanger(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix)
{
    if (!input)
        return input;
    AudioBufferPtr output = makeProcessorOutput(*input);
    if (!output)
        return input;
    const int channels = input->channelCount();
    const int64_t frames = input->frameLength();
    const double sampleRate = input->sampleRate();

    const int64_t twentyMilliseconds = truncatedFrames(0.02 * sampleRate);
    const auto longestDelay = static_cast<double>(twentyMilliseconds + 2);
    std::vector<DelayLine> lines;
    try {
        lines.assign(static_cast<size_t>(channels), DelayLine(twentyMilliseconds + 4));
    } catch (const std::exception&) {
        return input;
    }

    const bool modulatedRate = hasPoints(rate);
    double accumulatedPhase = 0;

    double values[delayBlockFrames];
    double phase[delayBlockFrames];
    double depthAmount[delayBlockFrames];
    double centreFrames[delayBlockFrames];
    float feedbackGain[delayBlockFrames];
    float mixGain[delayBlockFrames];
    for (int64_t first = 0; first < frames; first += delayBlockFrames) {
        const auto count = static_cast<int>(std::min<int64_t>(delayBlockFrames, frames - first));

        // LFO phase in cycles, shared by every channel.
        if (modulatedRate) {
            readCurveBlock(rate, first, count, values);
            for (int k = 0; k < count; ++k) {
                accumulatedPhase += values[k] / sampleRate;
                phase[k] = accumulatedPhase;
            }
        } else {
            for (int k = 0; k < count; ++k)
                phase[k] = rate.constant * static_cast<double>(first + k) / sampleRate;
        }
        readCurveBlock(depth, first, count, values);
        for (int k = 0; k < count; ++k)
            depthAmount[k] = std::clamp(values[k], 0.0, 1.0);
        readCurveBlock(delay, first, count, values);
        for (int k = 0; k < count; ++k)
            centreFrames[k] = values[k] / 1000 * sampleRate;
        readCurveBlock(feedback, first, count, values);
        for (int k = 0; k < count; ++k)
            feedbackGain[k] = static_cast<float>(std::clamp(values[k], -0.95, 0.95));
        readCurveBlock(mix, first, count, values);
        for (int k = 0; k < count; ++k)
            mixGain[k] = static_cast<float>(std::clamp(values[k], 0.0, 1.0));

        for (int c = 0; c < channels; ++c) {
            DelayLine& line = lines[static_cast<size_t>(c)];
            float* samples = line.data();
            const int64_t length = line.length();
            int64_t write = line.writePosition();
            const double quarterCycles = 0.25 * c;
            const float* x = input->channel(c) + first;
            float* out = output->channel(c) + first;
            for (int k = 0; k < count; ++k) {
                const double sweep = std::sin(2 * std::numbers::pi * (phase[k] + quarterCycles));
                double delayFrames = centreFrames[k] * (sweep * depthAmount[k] + 1);
                if (!(delayFrames > 1))
                    delayFrames = std::min(longestDelay, 1.0);
                else if (delayFrames > longestDelay)
                    delayFrames = longestDelay;
                double position = static_cast<double>(write) - delayFrames;
                if (position < 0)
                    position += static_cast<double>(length);
                int64_t index;
                float fraction;
                splitLinePosition(position, length, index, fraction);
                const float delayed = readLine(samples, length, index, fraction);
                samples[write] = feedbackGain[k] * delayed + x[k];
                out[k] = delayed * mixGain[k] + (1 - mixGain[k]) * x[k];
                if (++write == length)
                    write = 0;
            }
            line.advance(count);
        }
    }
    return output;
}
