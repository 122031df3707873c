#include "chain/modules/FlangerProcessor.h"

#include "chain/modules/DelayLine.h"
#include "chain/modules/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

FlangerStream::FlangerStream(int channels, double sampleRate, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix)
    : rate_(rate)
    , depth_(depth)
    , delay_(delay)
    , feedback_(feedback)
    , mix_(mix)
    , sampleRate_(sampleRate)
    , longestDelay_(static_cast<double>(truncatedFrames(0.02 * sampleRate) + 2))
    , lines_(static_cast<size_t>(std::max(channels, 0)), DelayLine(truncatedFrames(0.02 * sampleRate) + 4))
{
}

void FlangerStream::process(const float* const* input, float* const* output, int64_t frames)
{
    // The element-wise loops run over whole blocks, a fixed trip count the compiler
    // vectorises; entries past the end of a short block are never used. Locals,
    // not members, so that the compiler sees that the sample loop's writes leave
    // them alone.
    double values[delayBlockFrames] = {};
    double phase[delayBlockFrames] = {};
    double depthAmount[delayBlockFrames] = {};
    double centreFrames[delayBlockFrames] = {};
    double delayFrames[delayBlockFrames] = {};
    float feedbackGain[delayBlockFrames] = {};
    float mixGain[delayBlockFrames] = {};
    const bool modulatedRate = hasPoints(rate_);
    const int channels = static_cast<int>(lines_.size());
    double accumulatedPhase = accumulatedPhase_;
    for (int64_t done = 0; done < frames;) {
        const int64_t first = position_;
        stopAtCancel(first);
        // Blocks end where the whole sound's blocks end.
        const auto count
            = static_cast<int>(std::min<int64_t>(delayBlockFrames - first % delayBlockFrames, frames - done));

        // LFO phase in cycles, shared by every channel.
        if (modulatedRate) {
            readCurveBlock(rate_, first, count, values);
            for (int k = 0; k < count; ++k) {
                accumulatedPhase += values[k] / sampleRate_;
                phase[k] = accumulatedPhase;
            }
        } else {
            // first + k, exactly, as both are whole numbers far below 2^53.
            const auto start = static_cast<double>(first);
            for (int k = 0; k < delayBlockFrames; ++k)
                phase[k] = rate_.constant * (start + k) / sampleRate_;
        }
        readCurveBlock(depth_, first, count, values);
        for (int k = 0; k < delayBlockFrames; ++k)
            depthAmount[k] = std::clamp(values[k], 0.0, 1.0);
        readCurveBlock(delay_, first, count, values);
        for (int k = 0; k < delayBlockFrames; ++k)
            centreFrames[k] = values[k] / 1000 * sampleRate_;
        readGainBlock(feedback_, first, count, -0.95, 0.95, feedbackGain);
        readGainBlock(mix_, first, count, 0, 1, mixGain);

        for (int c = 0; c < channels; ++c) {
            // The sweep, then the delay it gives, for the whole block at once.
            const double quarterCycles = 0.25 * c;
            for (int k = 0; k < delayBlockFrames; ++k)
                delayFrames[k] = 2 * std::numbers::pi * (phase[k] + quarterCycles);
            sineOf(delayFrames, count);
            for (int k = 0; k < delayBlockFrames; ++k) {
                const double swung = centreFrames[k] * (delayFrames[k] * depthAmount[k] + 1);
                delayFrames[k] = !(swung > 1) ? std::min(longestDelay_, 1.0) : std::min(swung, longestDelay_);
            }
            DelayLine& line = lines_[static_cast<size_t>(c)];
            line.runModulated(input[c] + done, output[c] + done, feedbackGain, mixGain, count,
                [&](int k, int64_t write) { return line.positionBehind(write, delayFrames[k]); });
        }
        position_ += count;
        done += count;
    }
    accumulatedPhase_ = accumulatedPhase;
}

AudioBufferPtr processFlanger(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    try {
        FlangerStream stream(input->channelCount(), input->sampleRate(), rate, depth, delay, feedback, mix);
        streamWhole(stream, *input, *output);
    } catch (const std::exception&) {
        return input;
    }
    return output;
}
