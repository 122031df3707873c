/*
 * Finds silence, checks samples, and pads, cuts and fades float audio held channel by channel. The
 * functions that return a buffer copy into a new one, but hand back the input itself when it has
 * no channels or the new buffer cannot be made, so a caller must not assume the result is
 * separate. Fading works in place, and padding and fading share one conversion from seconds to
 * frames.
 */
#include "chain/BufferOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

bool isSilentFrame(const AudioBuffer& buffer, int64_t frame)
{
    for (int c = 0; c < buffer.channelCount(); ++c) {
        // Written as a negated comparison so that NaN, which fails every comparison, counts as
        // sound.
        if (!(std::abs(buffer.channel(c)[frame]) <= silenceThreshold))
            return false;
    }
    return true;
}

} // namespace

int64_t wholeFrames(double seconds, double sampleRate)
{
    const double frames = seconds * sampleRate;
    // The negated test also catches NaN, and infinity must be kept from the integer cast. For
    // example, 0.25 s at 11025 Hz is 2756.25 and gives 2756.
    if (!(frames > 0) || !std::isfinite(frames))
        return 0;
    return static_cast<int64_t>(frames);
}

int64_t firstSilentRun(const AudioBuffer& buffer, int64_t begin, int64_t end, int64_t run)
{
    int64_t count = 0;
    for (int64_t frame = std::max<int64_t>(begin, 0); frame < std::min(end, buffer.frameLength()); ++frame) {
        count = isSilentFrame(buffer, frame) ? count + 1 : 0;
        // The run ends at this frame, so its start is counted back: with a run of 3 and silent
        // frames 5, 6 and 7, the result is 7 - 3 + 1 = 5.
        if (count == run)
            return frame - run + 1;
    }
    return -1;
}

bool hasFloatChannelData(const AudioBufferPtr& buffer)
{
    return buffer && buffer->channelCount() > 0;
}

bool allSamplesFinite(const AudioBuffer& buffer)
{
    for (int channel = 0; channel < buffer.channelCount(); ++channel) {
        const float* samples = buffer.channel(channel);
        for (int64_t frame = 0; frame < buffer.frameLength(); ++frame) {
            if (!std::isfinite(samples[frame]))
                return false;
        }
    }
    return true;
}

AudioBufferPtr padWithSilence(const AudioBufferPtr& buffer, double seconds)
{
    if (!hasFloatChannelData(buffer))
        return buffer;
    const int64_t length = buffer->frameLength();
    const int64_t total = length + wholeFrames(seconds, buffer->sampleRate());
    AudioBufferPtr padded;
    try {
        // Only the first part is written below, so the added tail relies on this call delivering
        // zeroed samples.
        padded = AudioBuffer::make(buffer->channelCount(), total, buffer->sampleRate());
    } catch (const std::exception&) {
        return buffer;
    }
    for (int c = 0; c < buffer->channelCount(); ++c) {
        if (length > 0)
            std::memcpy(padded->channel(c), buffer->channel(c), static_cast<size_t>(length) * sizeof(float));
    }
    return padded;
}

AudioBufferPtr truncateWithFade(const AudioBufferPtr& buffer, int64_t frameCount, double fadeSeconds)
{
    if (!hasFloatChannelData(buffer))
        return buffer;
    // Never read past the sound the buffer holds.
    const int64_t n = std::clamp<int64_t>(frameCount, 0, buffer->frameLength());
    AudioBufferPtr result;
    try {
        // Every sample is copied in below.
        result = AudioBuffer::makeForWriting(buffer->channelCount(), n, buffer->sampleRate());
    } catch (const std::exception&) {
        return buffer;
    }
    for (int c = 0; c < buffer->channelCount(); ++c) {
        if (n > 0)
            std::memcpy(result->channel(c), buffer->channel(c), static_cast<size_t>(n) * sizeof(float));
    }
    // Applied to the shortened copy, so the fade ends at the cut and the caller's samples stay as
    // they were.
    fadeOutEnd(*result, fadeSeconds);
    return result;
}

void fadeOutEnd(AudioBuffer& buffer, double fadeSeconds)
{
    const int64_t n = buffer.frameLength();
    const int64_t fade = std::min(n, wholeFrames(fadeSeconds, buffer.sampleRate()));
    for (int c = 0; c < buffer.channelCount(); ++c) {
        float* out = buffer.channel(c);
        for (int64_t j = 0; j < fade; ++j) {
            // A fade of 4 frames uses gains 1, 0.75, 0.5 and 0.25. A fade of 0 frames never gets
            // here, so nothing is divided by zero.
            const auto gain = static_cast<float>(1.0 - static_cast<double>(j) / static_cast<double>(fade));
            out[n - fade + j] *= gain;
        }
    }
}
