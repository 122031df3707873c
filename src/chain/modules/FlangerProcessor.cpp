#include "chain/modules/FlangerProcessor.h"

#include "chain/modules/DelayLine.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

AudioBufferPtr processFlanger(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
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

    // The element-wise loops run over whole blocks, a fixed trip count the compiler
    // vectorises; entries past the end of a short last block are never used.
    double values[delayBlockFrames] = {};
    double phase[delayBlockFrames] = {};
    double depthAmount[delayBlockFrames] = {};
    double centreFrames[delayBlockFrames] = {};
    double delayFrames[delayBlockFrames] = {};
    float feedbackGain[delayBlockFrames] = {};
    float mixGain[delayBlockFrames] = {};
    for (int64_t first = 0; first < frames; first += delayBlockFrames) {
        stopAtCancel(first);
        const auto count = static_cast<int>(std::min<int64_t>(delayBlockFrames, frames - first));

        // LFO phase in cycles, shared by every channel.
        if (modulatedRate) {
            readCurveBlock(rate, first, count, values);
            for (int k = 0; k < count; ++k) {
                accumulatedPhase += values[k] / sampleRate;
                phase[k] = accumulatedPhase;
            }
        } else {
            // first + k, exactly, as both are whole numbers far below 2^53.
            const auto start = static_cast<double>(first);
            for (int k = 0; k < delayBlockFrames; ++k)
                phase[k] = rate.constant * (start + k) / sampleRate;
        }
        readCurveBlock(depth, first, count, values);
        for (int k = 0; k < delayBlockFrames; ++k)
            depthAmount[k] = std::clamp(values[k], 0.0, 1.0);
        readCurveBlock(delay, first, count, values);
        for (int k = 0; k < delayBlockFrames; ++k)
            centreFrames[k] = values[k] / 1000 * sampleRate;
        readGainBlock(feedback, first, count, -0.95, 0.95, feedbackGain);
        readGainBlock(mix, first, count, 0, 1, mixGain);

        for (int c = 0; c < channels; ++c) {
            // The sweep, then the delay it gives, for the whole block at once.
            const double quarterCycles = 0.25 * c;
            for (int k = 0; k < delayBlockFrames; ++k)
                delayFrames[k] = 2 * std::numbers::pi * (phase[k] + quarterCycles);
            sineOf(delayFrames, count);
            for (int k = 0; k < delayBlockFrames; ++k) {
                const double swung = centreFrames[k] * (delayFrames[k] * depthAmount[k] + 1);
                delayFrames[k] = !(swung > 1) ? std::min(longestDelay, 1.0) : std::min(swung, longestDelay);
            }
            DelayLine& line = lines[static_cast<size_t>(c)];
            line.runModulated(input->channel(c) + first, output->channel(c) + first, feedbackGain, mixGain, count,
                [&](int k, int64_t write) { return line.positionBehind(write, delayFrames[k]); });
        }
    }
    return output;
}
