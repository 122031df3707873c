#include "chain/PreparedPluginRender.h"

#include "chain/BufferOperations.h"
#include "chain/NonFiniteOutputError.h"
#include "core/AppSettings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float silencePeak = 0.00001f;

// Whether a feedback output can go on: samples on at least one channel, every one
// finite, and louder than silence.
bool isUsable(const AudioBufferPtr& buffer)
{
    if (!hasFloatChannelData(buffer))
        return false;
    float peak = 0;
    for (int channel = 0; channel < buffer->channelCount(); ++channel) {
        const float* samples = buffer->channel(channel);
        for (int64_t frame = 0; frame < buffer->frameLength(); ++frame) {
            if (!std::isfinite(samples[frame]))
                return false;
            peak = std::max(peak, std::fabs(samples[frame]));
        }
    }
    return peak > silencePeak;
}

} // namespace

AudioBufferPtr PreparedPluginRender::render(const AudioBufferPtr& input, const std::function<void()>& onPass,
    const std::function<bool()>& shouldContinue) const
{
    job->prepareToRender(input ? input->sampleRate() : 0);

    AudioBufferPtr current = job->render(input);
    if (onPass)
        onPass();
    // A sound that is not a number would reach the ears and the files as
    // full-scale noise: the slot fails instead, like a job that throws.
    if (current && !allSamplesFinite(*current))
        throw NonFiniteOutputError();
    if (iterations < 2 || !current)
        return current;

    const auto limit = static_cast<int64_t>(current->sampleRate() * AppSettings::maxFileSeconds());
    if (current->frameLength() >= limit)
        return current;
    if (shouldContinue && !shouldContinue())
        return current;

    for (int pass = 2;; ++pass) {
        job->mutate(parameterIDs, iterationDeviation);
        AudioBufferPtr next = job->render(current);
        if (onPass)
            onPass();

        if (!isUsable(next))
            return current;
        if (next->frameLength() > limit)
            return truncateWithFade(next, limit, cutFadeSeconds);
        if (pass >= iterations)
            return next;
        current = std::move(next);
        if (current->frameLength() == limit)
            return current;
        if (shouldContinue && !shouldContinue())
            return current;
    }
}
