/*
 * Applies a trim, a reversal and fades to a sample and finds where its sound begins and ends.
 * Values are stored in seconds and may be out of range; apply brings them into range with clamped
 * before it turns them into frames. The input buffer is never written: the result is either that
 * same buffer or a new one.
 */
#include "engine/SampleSettings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double minimumUsedSeconds = 0.01;
constexpr float onsetThreshold = 0.00031622776f; // −70 dBFS

// Seconds to frames, halves away from zero.
int64_t framesFor(double seconds, double sampleRate)
{
    return static_cast<int64_t>(std::llround(seconds * sampleRate));
}

} // namespace

SampleSettings SampleSettings::neutral(double duration)
{
    return { 0, duration, 0, 0, false };
}

// The order matters, since each field is limited by those settled before it. For a duration of 2
// s, an end of 1.5, a start of 1.8 and fades of 1 s each, the start becomes 1.49, the fade-in
// shrinks to 0.01 and the fade-out to 0.
SampleSettings SampleSettings::clamped(double duration) const
{
    const double minimumLength = std::min(duration, minimumUsedSeconds);
    SampleSettings result = *this;
    result.end = std::min(std::max(end, minimumLength), duration);
    result.start = std::min(std::max(start, 0.0), result.end - minimumLength);
    result.fadeIn = std::min(std::max(fadeIn, 0.0), result.end - result.start);
    result.fadeOut = std::min(std::max(fadeOut, 0.0), result.end - result.start - result.fadeIn);
    return result;
}

AudioBufferPtr SampleSettings::apply(const AudioBufferPtr& buffer) const
{
    if (!buffer)
        return buffer;
    const int64_t frames = buffer->frameLength();
    const double sampleRate = buffer->sampleRate();
    if (!(sampleRate > 0) || frames == 0)
        return buffer;
    const double duration = static_cast<double>(frames) / sampleRate;
    // The small tolerance lets an end that differs from the duration only by rounding still count
    // as untouched.
    if (start <= 0 && end >= duration - 1e-9 && fadeIn <= 0 && fadeOut <= 0 && !reversed)
        return buffer;

    const SampleSettings settings = clamped(duration);
    const int64_t roundedStart = framesFor(settings.start, sampleRate);
    // Keeping first below the frame count and last above first leaves at least one frame, even
    // when rounding makes the two meet.
    const int64_t first = roundedStart <= 0 ? 0 : std::min(roundedStart, frames - 1);
    const int64_t last = std::min(std::max(framesFor(settings.end, sampleRate), first + 1), frames);
    const int64_t count = last - first;

    auto output = AudioBuffer::make(buffer->channelCount(), count, sampleRate);
    const int64_t fadeInFrames = std::min(count, framesFor(settings.fadeIn, sampleRate));
    const int64_t fadeOutFrames = std::min(count, framesFor(settings.fadeOut, sampleRate));

    for (int channel = 0; channel < buffer->channelCount(); ++channel) {
        const float* in = buffer->channel(channel);
        float* out = output->channel(channel);
        if (settings.reversed) {
            // Start and end are measured in the reversed sound: with 100 frames and first at 10,
            // the output begins with input frame 89.
            for (int64_t j = 0; j < count; ++j)
                out[j] = in[(frames - 1) - (first + j)];
        } else {
            std::copy(in + first, in + last, out);
        }
        // Fades follow the reversal, so they act in playing order. Four frames of fade-in get
        // gains of 0, 0.25, 0.5 and 0.75; the fade-out mirrors this and ends on 0.
        for (int64_t j = 0; j < fadeInFrames; ++j)
            out[j] *= static_cast<float>(j) / static_cast<float>(fadeInFrames);
        for (int64_t j = 0; j < fadeOutFrames; ++j)
            out[count - 1 - j] *= static_cast<float>(j) / static_cast<float>(fadeOutFrames);
    }
    return output;
}

std::optional<double> SampleSettings::firstOnset(const AudioBuffer* buffer)
{
    if (!buffer || buffer->frameLength() <= 0 || !(buffer->sampleRate() > 0))
        return std::nullopt;
    for (int64_t frame = 0; frame < buffer->frameLength(); ++frame) {
        for (int channel = 0; channel < buffer->channelCount(); ++channel) {
            if (std::fabs(buffer->channel(channel)[frame]) > onsetThreshold)
                return static_cast<double>(frame) / buffer->sampleRate();
        }
    }
    return std::nullopt;
}

std::optional<double> SampleSettings::lastSoundEnd(const AudioBuffer* buffer)
{
    if (!buffer || buffer->frameLength() <= 0 || !(buffer->sampleRate() > 0))
        return std::nullopt;
    for (int64_t frame = buffer->frameLength() - 1; frame >= 0; --frame) {
        for (int channel = 0; channel < buffer->channelCount(); ++channel) {
            if (std::fabs(buffer->channel(channel)[frame]) > onsetThreshold)
                return static_cast<double>(frame + 1) / buffer->sampleRate();
        }
    }
    return std::nullopt;
}

SampleSettings SampleSettings::withAutoStart(const AudioBuffer* buffer, double duration) const
{
    const std::optional<double> onset = firstOnset(buffer);
    if (!onset)
        return *this;
    SampleSettings result = *this;
    // Leaves the minimum length before the end; should that make the start negative, clamped lifts
    // it to 0.
    result.start = std::min(*onset, end - minimumUsedSeconds);
    return result.clamped(duration);
}
