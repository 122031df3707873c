/*
 * Cuts a finished render to the longest allowed length and then brings its peak to the target. The
 * cut comes first, so a peak in the removed part has no say in the gain. Gain and scaling are
 * separate helpers, which lets postProcessedRender learn that nothing would change before it
 * copies a buffer, while normalizePeak scales in place.
 */
#include "engine/RenderPostProcessing.h"

#include "chain/BufferOperations.h"
#include "core/AppSettings.h"
#include "core/RenderThreadPool.h"

#include <QCoro/QCoroFuture>

#include <cmath>

namespace {

// The largest absolute finite sample, 0 for silence.
float finitePeak(const AudioBuffer& buffer)
{
    float peak = 0;
    for (int c = 0; c < buffer.channelCount(); ++c) {
        const float* samples = buffer.channel(c);
        for (int64_t i = 0; i < buffer.frameLength(); ++i) {
            const float level = std::fabs(samples[i]);
            if (level > peak && std::isfinite(level))
                peak = level;
        }
    }
    return peak;
}

// The gain normalizePeak applies, or 1 when it leaves the buffer alone.
float normalizingGain(const AudioBuffer& buffer, float target, float maxGain)
{
    if (buffer.channelCount() == 0 || buffer.frameLength() == 0)
        return 1;
    const float peak = finitePeak(buffer);
    // Silence, or a buffer without a finite sample, would otherwise divide by zero.
    if (peak <= 0)
        return 1;
    // A peak of 0.5 with a target of 0.891 gives a gain of 1.782; a peak of 0.0001 would need 8910
    // and gets maxGain if that is 1000.
    return std::min(maxGain, target / peak);
}

void scale(AudioBuffer& buffer, float gain)
{
    for (int c = 0; c < buffer.channelCount(); ++c) {
        float* samples = buffer.channel(c);
        for (int64_t i = 0; i < buffer.frameLength(); ++i)
            samples[i] *= gain;
    }
}

// Whether a buffer at this rate is longer than the cap, and the cap in frames.
std::optional<int64_t> lengthCap(const AudioBuffer& buffer, double maxSeconds)
{
    // A rate that is not positive, or a cap beyond 64 bits, cuts nothing.
    const double cap = std::trunc(maxSeconds * buffer.sampleRate());
    // The upper bound lies just below 2^63, so the cast that follows is defined; NaN fails the
    // range test as well.
    if (!(buffer.sampleRate() > 0) || !(cap >= 0 && cap < 9.2e18))
        return std::nullopt;
    const auto frames = static_cast<int64_t>(cap);
    if (frames >= buffer.frameLength())
        return std::nullopt;
    return frames;
}

} // namespace

float peakLevel(const AudioBuffer& buffer)
{
    float peak = 0;
    for (int c = 0; c < buffer.channelCount(); ++c) {
        const float* samples = buffer.channel(c);
        for (int64_t i = 0; i < buffer.frameLength(); ++i) {
            // An infinite sample does count here, unlike in finitePeak.
            const float level = std::fabs(samples[i]);
            if (peak <= level) // false for NaN
                peak = level;
        }
    }
    return peak;
}

void normalizePeak(AudioBuffer& buffer, float target, float maxGain)
{
    const float gain = normalizingGain(buffer, target, maxGain);
    if (gain != 1)
        scale(buffer, gain);
}

AudioBufferPtr postProcessedRender(AudioBufferPtr buffer)
{
    const bool normalize = AppSettings::normalizeRenders();
    if (!buffer)
        return buffer;

    bool isOwnBuffer = false;
    if (const std::optional<int64_t> cap = lengthCap(*buffer, AppSettings::maxFileSeconds())) {
        AudioBufferPtr cut = truncateWithFade(buffer, *cap, cutFadeSeconds);
        // The cut may hand back the caller's own buffer, so only a different pointer proves that
        // this one may be written.
        isOwnBuffer = cut != buffer;
        buffer = std::move(cut);
    }
    if (!normalize)
        return buffer;
    const float gain = normalizingGain(*buffer, renderPeakTarget, renderMaxGain);
    if (gain == 1)
        return buffer;
    // A buffer made by the cut is scaled in place, which saves a second copy.
    AudioBufferPtr output = isOwnBuffer ? buffer : buffer->copy();
    scale(*output, gain);
    return output;
}

QCoro::Task<AudioBufferPtr> postProcessRender(AudioBufferPtr buffer)
{
    // A statement of its own: see RenderThreadPool::run.
    QFuture<AudioBufferPtr> processing = RenderThreadPool::run(postProcessedRender, std::move(buffer));
    co_return co_await processing;
}
