#include "chain/modules/DelayProcessor.h"

#include "chain/modules/DelayLine.h"

#include <algorithm>
#include <exception>

namespace {

constexpr double feedbackScale = 0.95;

// One run of the whole-frame delay: the echoes read from the line are already in
// `delayed`, so each frame is independent of the others.
void echoRun(float* __restrict into, float* __restrict out, const float* __restrict delayed,
    const float* __restrict x, const float* __restrict feedback, const float* __restrict mix, int count)
{
    // Runs of a fixed length, which the compiler turns into vector code.
    int q = 0;
    for (; q + vectorFrames <= count; q += vectorFrames) {
        for (int r = 0; r < vectorFrames; ++r) {
            into[q + r] = feedback[q + r] * delayed[q + r] + x[q + r];
            out[q + r] = delayed[q + r] * mix[q + r] + (1 - mix[q + r]) * x[q + r];
        }
    }
    for (; q < count; ++q) {
        into[q] = feedback[q] * delayed[q] + x[q];
        out[q] = delayed[q] * mix[q] + (1 - mix[q]) * x[q];
    }
}

// A run of frames at a whole-frame delay. Within a piece no longer than the delay,
// every sample read was written before the piece began, so the reads are taken
// first and the rest is plain arithmetic over arrays.
void delayByWholeFrames(DelayLine& line, int64_t delay, const float* input, float* output, int count,
    const float* feedback, const float* mix)
{
    float* samples = line.data();
    const int64_t length = line.length();
    float delayed[delayBlockFrames];
    for (int k = 0; k < count;) {
        const int64_t write = line.writePosition();
        const int64_t read = write >= delay ? write - delay : write - delay + length;
        const auto piece = static_cast<int>(std::min<int64_t>({ count - k, delay, length - write, length - read }));
        std::copy_n(samples + read, piece, delayed);
        echoRun(samples + write, output + k, delayed, input + k, feedback + k, mix + k, piece);
        line.advance(piece);
        k += piece;
    }
}

void delayByFractionalFrames(DelayLine& line, const double* delay, const float* input, float* output, int count,
    const float* feedback, const float* mix)
{
    line.runModulated(input, output, feedback, mix, count,
        [&](int k, int64_t write) { return line.positionBehind(write, delay[k]); });
}

} // namespace

DelayStream::DelayStream(int channels, double sampleRate, const ParameterCurve& time, const ParameterCurve& feedback,
    const ParameterCurve& mix)
    : time_(time)
    , feedback_(feedback)
    , mix_(mix)
    , sampleRate_(sampleRate)
    , longestDelay_(truncatedFrames(2 * sampleRate) + 2)
    , modulatedTime_(hasPoints(time))
    // A constant time beyond the line (only reachable with a value outside the
    // table) is held at the longest delay the line can give, as a modulated one is.
    , wholeDelay_(std::clamp<int64_t>(truncatedFrames(time.constant * sampleRate), 1, longestDelay_))
    , lines_(static_cast<size_t>(std::max(channels, 0)), DelayLine(longestDelay_ + 2))
{
}

void DelayStream::process(const float* const* input, float* const* output, int64_t frames)
{
    double values[delayBlockFrames];
    double delay[delayBlockFrames];
    float feedbackGain[delayBlockFrames];
    float mixGain[delayBlockFrames];
    float dry[delayBlockFrames];
    const size_t channels = lines_.size();
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        // Blocks end where the whole sound's blocks end.
        const auto count = static_cast<int>(
            std::min<int64_t>(delayBlockFrames - position_ % delayBlockFrames, frames - done));
        readCurveBlock(feedback_, position_, count, values);
        for (int k = 0; k < count; ++k)
            feedbackGain[k] = static_cast<float>(std::clamp(values[k], 0.0, 1.0) * feedbackScale);
        readGainBlock(mix_, position_, count, 0, 1, mixGain);
        if (modulatedTime_) {
            readCurveBlock(time_, position_, count, values);
            for (int k = 0; k < count; ++k)
                delay[k] = std::min(static_cast<double>(longestDelay_), std::max(1.0, values[k] * sampleRate_));
        }

        for (size_t c = 0; c < channels; ++c) {
            const float* x = input[c] + done;
            float* out = output[c] + done;
            if (x == out) {
                // The whole-frame run reads its input and writes its output as
                // arrays that do not overlap.
                std::copy_n(x, count, dry);
                x = dry;
            }
            if (modulatedTime_)
                delayByFractionalFrames(lines_[c], delay, x, out, count, feedbackGain, mixGain);
            else
                delayByWholeFrames(lines_[c], wholeDelay_, x, out, count, feedbackGain, mixGain);
        }
        position_ += count;
        done += count;
    }
}

AudioBufferPtr processDelay(const AudioBufferPtr& input, const ParameterCurve& time, const ParameterCurve& feedback,
    const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    try {
        DelayStream stream(input->channelCount(), input->sampleRate(), time, feedback, mix);
        streamWhole(stream, *input, *output);
    } catch (const std::exception&) {
        return input;
    }
    return output;
}
