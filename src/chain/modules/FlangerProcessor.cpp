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
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        // Blocks end where the whole sound's blocks end.
        const auto count = static_cast<int>(
            std::min<int64_t>(delayBlockFrames - position_ % delayBlockFrames, frames - done));
        processBlock(input, output, done, count);
        position_ += count;
        done += count;
    }
}

void FlangerStream::processBlock(const float* const* input, float* const* output, int64_t offset, int count)
{
    // The element-wise loops run over whole blocks, a fixed trip count the compiler
    // vectorises; entries past the end of a short block are never used.
    double* const values = block_.values;
    double* const phase = block_.phase;
    double* const depthAmount = block_.depthAmount;
    double* const centreFrames = block_.centreFrames;
    double* const delayFrames = block_.delayFrames;
    float* const feedbackGain = block_.feedbackGain;
    float* const mixGain = block_.mixGain;
    const int64_t first = position_;

    // LFO phase in cycles, shared by every channel.
    if (hasPoints(rate_)) {
        readCurveBlock(rate_, first, count, values);
        for (int k = 0; k < count; ++k) {
            accumulatedPhase_ += values[k] / sampleRate_;
            phase[k] = accumulatedPhase_;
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

    for (size_t c = 0; c < lines_.size(); ++c) {
        // The sweep, then the delay it gives, for the whole block at once.
        const double quarterCycles = 0.25 * static_cast<double>(c);
        for (int k = 0; k < delayBlockFrames; ++k)
            delayFrames[k] = 2 * std::numbers::pi * (phase[k] + quarterCycles);
        sineOf(delayFrames, count);
        for (int k = 0; k < delayBlockFrames; ++k) {
            const double swung = centreFrames[k] * (delayFrames[k] * depthAmount[k] + 1);
            delayFrames[k] = !(swung > 1) ? std::min(longestDelay_, 1.0) : std::min(swung, longestDelay_);
        }
        DelayLine& line = lines_[c];
        line.runModulated(input[c] + offset, output[c] + offset, feedbackGain, mixGain, count,
            [&](int k, int64_t write) { return line.positionBehind(write, delayFrames[k]); });
    }
}

AudioBufferPtr processFlanger(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& delay, const ParameterCurve& feedback, const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    std::vector<const float*> in;
    std::vector<float*> out;
    for (int c = 0; c < input->channelCount(); ++c) {
        in.push_back(input->channel(c));
        out.push_back(output->channel(c));
    }
    try {
        FlangerStream stream(input->channelCount(), input->sampleRate(), rate, depth, delay, feedback, mix);
        stream.process(in.data(), out.data(), input->frameLength());
    } catch (const std::exception&) {
        return input;
    }
    return output;
}
