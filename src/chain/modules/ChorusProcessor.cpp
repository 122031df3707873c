#include "chain/modules/ChorusProcessor.h"

#include "chain/modules/VectorMath.h"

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

ChorusStream::ChorusStream(int channels, double sampleRate, const ParameterCurve& rate, const ParameterCurve& amount,
    const ParameterCurve& feedback, const ParameterCurve& mix)
    : rate_(rate)
    , amount_(amount)
    , feedback_(feedback)
    , mix_(mix)
    , sampleRate_(static_cast<float>(sampleRate))
    // The sweep stays within 9…21 ms, so the line never wraps onto itself.
    , lineLength_(truncatedFrames(std::ceil(0.021f * sampleRate_)) + 4)
    , lines_(static_cast<size_t>(channels), DelayLine(lineLength_))
{
}

void ChorusStream::process(const float* const* input, float* const* output, int64_t frames)
{
    std::vector<const float*> in(lines_.size());
    std::vector<float*> out(lines_.size());
    for (int64_t done = 0; done < frames;) {
        stopAtCancel(position_);
        // Blocks end where the whole sound's blocks end, so a piece that ends
        // inside one leaves its rest to the next piece.
        const auto count = static_cast<int>(
            std::min<int64_t>(delayBlockFrames - position_ % delayBlockFrames, frames - done));
        for (size_t c = 0; c < lines_.size(); ++c) {
            in[c] = input[c] + done;
            out[c] = output[c] + done;
        }
        processBlock(in.data(), out.data(), position_, count);
        position_ += count;
        done += count;
    }
}

void ChorusStream::processBlock(const float* const* input, float* const* output, int64_t first, int count)
{
    const auto lineLength = static_cast<float>(lineLength_);
    const float centre = 0.015f * sampleRate_;
    double values[delayBlockFrames];
    double sine[delayBlockFrames];

    // The sweep is shared by every channel, so it is worked out once per frame, its
    // sine a block at a time. The phase is kept in whole cycles, so the sine's
    // argument stays within one turn however long the sound.
    if (hasPoints(rate_)) {
        readCurveBlock(rate_, first, count, values);
        for (int k = 0; k < count; ++k) {
            phase_ += std::max(lowestRate, values[k]) / static_cast<double>(sampleRate_);
            phase_ -= std::floor(phase_);
            sine[k] = phase_ * 2 * std::numbers::pi;
        }
    } else {
        const double step = std::max(lowestRate, static_cast<double>(static_cast<float>(rate_.constant)))
            / static_cast<double>(sampleRate_);
        // Each frame adds its steps to the phase at the start of its block of the
        // whole sound, so its phase depends on its place in the sound alone.
        const int64_t blockStart = first - first % delayBlockFrames;
        const double startTurns = static_cast<double>(blockStart) * step;
        const double base = startTurns - std::floor(startTurns);
        double steps = static_cast<double>(first - blockStart);
        if (step * delayBlockFrames < 1) {
            // At most one whole turn to take away: a loop without calls, done in vectors.
            for (int k = 0; k < count; ++k, steps += 1) {
                const double turns = base + steps * step;
                sine[k] = (turns >= 1 ? turns - 1 : turns) * (2 * std::numbers::pi);
            }
        } else {
            for (int k = 0; k < count; ++k, steps += 1) {
                const double turns = base + steps * step;
                sine[k] = (turns - std::floor(turns)) * (2 * std::numbers::pi);
            }
        }
    }
    sineOf(sine, count);

    // Every channel's line is written at the same place (the frame's number
    // modulo the length), so where each frame reads is worked out once for all.
    float position[delayBlockFrames];
    for (int k = 0, write = static_cast<int>(first % lineLength_); k < count; ++k) {
        position[k] = static_cast<float>(write);
        write = write + 1 == lineLength_ ? 0 : write + 1;
    }
    if (hasPoints(amount_)) {
        readCurveBlock(amount_, first, count, values);
        for (int k = 0; k < count; ++k)
            position[k] -= centre + static_cast<float>(sine[k]) * (clampedUnit(values[k]) * 6 / 1000 * sampleRate_);
    } else {
        const float depth = clampedUnit(amount_.constant) * 6 / 1000 * sampleRate_;
        for (int k = 0; k < count; ++k)
            position[k] -= centre + static_cast<float>(sine[k]) * depth;
    }
    // fmod leaves anything already inside (−length, length) as it is; only an
    // amount beyond any the table offers reaches outside.
    bool outside = false;
    for (int k = 0; k < count; ++k)
        outside |= !(position[k] > -lineLength && position[k] < lineLength);
    if (outside) {
        for (int k = 0; k < count; ++k) {
            if (!(position[k] > -lineLength && position[k] < lineLength))
                position[k] = std::fmod(position[k], lineLength);
        }
    }
    int index[delayBlockFrames];
    int next[delayBlockFrames];
    float fraction[delayBlockFrames];
    const auto length = static_cast<int>(lineLength_);
    for (int k = 0; k < count; ++k) {
        const float place = position[k] < 0 ? position[k] + lineLength : position[k];
        // place − index is exact in single precision; a place that rounded up to
        // the length itself is the start of the line.
        const auto whole = static_cast<int>(place);
        const bool wraps = whole >= length;
        index[k] = wraps ? 0 : whole;
        fraction[k] = wraps ? 0.0f : place - static_cast<float>(whole);
        next[k] = index[k] + 1 == length ? 0 : index[k] + 1;
    }

    if (!hasPoints(feedback_) && !hasPoints(mix_)) {
        const float feedback = static_cast<float>(std::clamp(feedback_.constant, 0.0, 1.0)) * 0.9f;
        const float mix = static_cast<float>(std::clamp(mix_.constant, 0.0, 1.0));
        for (size_t c = 0; c < lines_.size(); ++c)
            lines_[c].runAt(input[c], output[c], feedback, mix, count, index, next, fraction);
        return;
    }
    float feedbackGain[delayBlockFrames];
    float mixGain[delayBlockFrames];
    readGainBlock(feedback_, first, count, 0, 1, feedbackGain);
    for (int k = 0; k < count; ++k)
        feedbackGain[k] *= 0.9f;
    readGainBlock(mix_, first, count, 0, 1, mixGain);
    for (size_t c = 0; c < lines_.size(); ++c)
        lines_[c].runAt(input[c], output[c], feedbackGain, mixGain, count, index, next, fraction);
}

AudioBufferPtr processChorus(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& amount,
    const ParameterCurve& feedback, const ParameterCurve& mix)
{
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    const int channels = input->channelCount();
    std::vector<const float*> in;
    std::vector<float*> out;
    for (int c = 0; c < channels; ++c) {
        in.push_back(input->channel(c));
        out.push_back(output->channel(c));
    }
    try {
        ChorusStream stream(channels, input->sampleRate(), rate, amount, feedback, mix);
        stream.process(in.data(), out.data(), input->frameLength());
    } catch (const std::exception&) {
        return input;
    }
    return output;
}
