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

AudioBufferPtr processDelay(const AudioBufferPtr& input, const ParameterCurve& time, const ParameterCurve& feedback,
    const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    const int channels = input->channelCount();
    const int64_t frames = input->frameLength();
    const double sampleRate = input->sampleRate();

    const int64_t twoSeconds = truncatedFrames(2 * sampleRate);
    const int64_t longestDelay = twoSeconds + 2;
    const bool modulatedTime = hasPoints(time);
    // A constant time beyond the line (only reachable with a value outside the
    // table) is held at the longest delay the line can give, as a modulated one is.
    const int64_t wholeDelay = std::clamp<int64_t>(truncatedFrames(time.constant * sampleRate), 1, longestDelay);

    std::vector<DelayLine> lines;
    try {
        lines.assign(static_cast<size_t>(channels), DelayLine(twoSeconds + 4));
    } catch (const std::exception&) {
        return input;
    }

    double values[delayBlockFrames];
    double delay[delayBlockFrames];
    float feedbackGain[delayBlockFrames];
    float mixGain[delayBlockFrames];
    for (int64_t first = 0; first < frames; first += delayBlockFrames) {
        stopAtCancel(first);
        const auto count = static_cast<int>(std::min<int64_t>(delayBlockFrames, frames - first));
        readCurveBlock(feedback, first, count, values);
        for (int k = 0; k < count; ++k)
            feedbackGain[k] = static_cast<float>(std::clamp(values[k], 0.0, 1.0) * feedbackScale);
        readGainBlock(mix, first, count, 0, 1, mixGain);
        if (modulatedTime) {
            readCurveBlock(time, first, count, values);
            for (int k = 0; k < count; ++k)
                delay[k] = std::min(static_cast<double>(longestDelay), std::max(1.0, values[k] * sampleRate));
        }

        for (int c = 0; c < channels; ++c) {
            const float* x = input->channel(c) + first;
            float* out = output->channel(c) + first;
            if (modulatedTime)
                delayByFractionalFrames(lines[static_cast<size_t>(c)], delay, x, out, count, feedbackGain, mixGain);
            else
                delayByWholeFrames(lines[static_cast<size_t>(c)], wholeDelay, x, out, count, feedbackGain, mixGain);
        }
    }
    return output;
}
